# Fails when a source file includes across the layers docs/architecture.md draws:
#   cmake -DROOT=<source dir> -P check_layering.cmake
# 1. Plug-in logic includes no platform header: under plugins/, every file but the platform
#    layer's two sides (plugins/host/platform/win32/, plugins/host/platform/posix/), the
#    exports.cpp files and the resource scripts (*.rc) includes no Windows or POSIX system header,
#    no toolkit (Qt) header and no header of the platform layer's sides ("host/platform/win32/...",
#    "posix/...", local_memory.h); the one platform interface, host/platform/platform.h, is allowed.
#    The decoder (plugins/pdt10/) includes nothing of the host layer either.
# 2. Front ends include only the core: a file of a front end (every folder of editor/ but core/
#    and catalogues/) includes of the toolkit's headers only its own folder's, core/... and
#    catalogues/... (and the version header the build writes, toolkit_version.h); the Win32 one no
#    Qt header, every other one no windows.h.
# 3. Tools include plug-ins only through the host layer: a file under tools/ includes no header
#    of a plug-in's folder (plugins/<name>/ but host/ and pdt10/, the decoder every reader shares);
#    it loads plug-ins as a host does (host/plugin_loader.h).
# A quoted name is looked for beside the including file first, then, for rule 3, in the plug-in
# folders. Every offence is printed as "path:line: rule: text".
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
    message(FATAL_ERROR "check_layering: ROOT is not set")
endif()

set(kSources "*.h;*.hpp;*.cpp;*.cc;*.inc")
set(kQt "^(Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/.*|q[a-z0-9_]*\\.h)$")
# System headers of a platform: the Windows SDK's and the POSIX ones the C++ library does not
# stand for.
set(kWindows "^([Ww]indows|[Ww]in[a-z0-9]+|comm(ctrl|dlg)|shl(obj|wapi)|shellapi|ole[a-z0-9]*|objbase|imm|io|direct|process|tchar|wincodec|uxtheme|dwmapi)\\.h$")
set(kPosix "^((unistd|fcntl|dlfcn|dirent|iconv|pthread|poll|termios|pwd|grp|spawn|glob|elf|syslog)\\.h|sys/.*|linux/.*)$")
set(kPlatformSides "^(host/platform/(win32|posix)/.*|(win32|posix)/.*|local_memory\\.h)$")

set(offences "")
set(checked 0)

# The files of `folder` (relative to ROOT) with their source extensions.
function(sources_of folder out)
    set(globs)
    foreach(pattern IN LISTS kSources)
        list(APPEND globs "${ROOT}/${folder}/${pattern}")
    endforeach()
    file(GLOB_RECURSE files RELATIVE "${ROOT}" ${globs})
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# Calls `rule` for each include line of `path`: rule(path number line header quoted).
macro(for_each_include path rule)
    file(STRINGS "${ROOT}/${path}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
            continue()
        endif()
        set(quoted OFF)
        if(CMAKE_MATCH_1 STREQUAL "\"")
            set(quoted ON)
        endif()
        cmake_language(CALL ${rule} "${path}" "${number}" "${line}" "${CMAKE_MATCH_2}" ${quoted})
    endforeach()
    math(EXPR checked "${checked} + 1")
endmacro()

function(offend path number what line)
    set(offences "${offences}${path}:${number}: ${what}: ${line}\n" PARENT_SCOPE)
endfunction()

# ---- 1. plug-in logic ----
function(plugin_logic_rule path number line header quoted)
    if(header MATCHES "${kQt}" AND NOT quoted)
        offend("${path}" ${number} "plug-in logic includes a toolkit header" "${line}")
    elseif(header MATCHES "${kWindows}" OR header MATCHES "${kPosix}")
        offend("${path}" ${number} "plug-in logic includes a platform header" "${line}")
    elseif(header MATCHES "${kPlatformSides}")
        offend("${path}" ${number} "plug-in logic includes a side of the platform layer" "${line}")
    elseif(path MATCHES "^plugins/pdt10/" AND header MATCHES "^host/")
        offend("${path}" ${number} "the decoder includes the host layer" "${line}")
    endif()
    set(offences "${offences}" PARENT_SCOPE)
endfunction()

sources_of(plugins plugin_files)
foreach(path IN LISTS plugin_files)
    if(path MATCHES "^plugins/host/platform/(win32|posix)/" OR path MATCHES "/exports\\.cpp$")
        continue()
    endif()
    for_each_include("${path}" plugin_logic_rule)
endforeach()

# ---- 2. front ends ----
function(front_end_rule path number line header quoted)
    string(REGEX MATCH "^editor/[^/]+" own "${path}")
    get_filename_component(here "${ROOT}/${path}" DIRECTORY)
    if(NOT quoted)
        if(header MATCHES "${kQt}" AND own STREQUAL "editor/win32")
            offend("${path}" ${number} "the Win32 front end includes a Qt header" "${line}")
        elseif(header MATCHES "^[Ww]indows\\.h$" AND NOT own STREQUAL "editor/win32")
            offend("${path}" ${number} "a front end other than Win32 includes windows.h" "${line}")
        endif()
    elseif(NOT header MATCHES "^(core|catalogues)/" AND NOT header STREQUAL "toolkit_version.h"
           AND NOT EXISTS "${here}/${header}"
           AND NOT EXISTS "${ROOT}/${own}/${header}")
        offend("${path}" ${number} "a front end includes beyond its own folder and the core" "${line}")
    elseif(header MATCHES "\\.\\./")
        offend("${path}" ${number} "a front end includes beyond its own folder and the core" "${line}")
    endif()
    set(offences "${offences}" PARENT_SCOPE)
endfunction()

file(GLOB editor_folders RELATIVE "${ROOT}" "${ROOT}/editor/*")
foreach(folder IN LISTS editor_folders)
    if(NOT IS_DIRECTORY "${ROOT}/${folder}" OR folder MATCHES "^editor/(core|catalogues)$")
        continue()
    endif()
    sources_of("${folder}" front_files)
    foreach(path IN LISTS front_files)
        for_each_include("${path}" front_end_rule)
    endforeach()
endforeach()

# ---- 3. tools ----
# The plug-in folders whose headers a tool may not include.
file(GLOB plugin_folders RELATIVE "${ROOT}" "${ROOT}/plugins/*")
list(FILTER plugin_folders EXCLUDE REGEX "^plugins/(host|pdt10)$")
function(tool_rule path number line header quoted)
    get_filename_component(here "${ROOT}/${path}" DIRECTORY)
    if(NOT quoted OR EXISTS "${here}/${header}" OR header MATCHES "^host/")
        return()
    endif()
    foreach(folder IN LISTS plugin_folders)
        get_filename_component(name "${folder}" NAME)
        if(EXISTS "${ROOT}/${folder}/${header}" OR header MATCHES "^(plugins/)?${name}/")
            offend("${path}" ${number} "a tool includes a plug-in's own header, not the host layer" "${line}")
            break()
        endif()
    endforeach()
    set(offences "${offences}" PARENT_SCOPE)
endfunction()

sources_of(tools tool_files)
foreach(path IN LISTS tool_files)
    for_each_include("${path}" tool_rule)
endforeach()

if(checked EQUAL 0)
    message(FATAL_ERROR "check_layering: no source files under ${ROOT}/plugins, editor or tools")
endif()
if(offences)
    # Printed as they are (an error message would be wrapped), then the failure.
    message(NOTICE "${offences}")
    message(FATAL_ERROR "check_layering: includes across the layers of docs/architecture.md (above)")
endif()
message(STATUS "check_layering: ${checked} files keep to their layers")
