# The toolkit's version, read from the VERSION file at the top (one line, MAJOR.MINOR.PATCH): the
# one place every program, plug-in and package takes it from.
#
# toolkit_version.h (target toolkit_version): TOOLKIT_VERSION, the text every tool's --version prints.
#
# toolkit_version_resource(<target> <description>)
#   Windows only: a version resource (file and product version, product name, description, file
#   name) compiled into <target>, so Explorer's Properties and hosts that show plug-in versions
#   show it. Does nothing elsewhere.
file(STRINGS "${CMAKE_SOURCE_DIR}/VERSION" TOOLKIT_VERSION LIMIT_COUNT 1)
if(NOT TOOLKIT_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "VERSION must hold MAJOR.MINOR.PATCH, not '${TOOLKIT_VERSION}'")
endif()
set(TOOLKIT_VERSION_MAJOR ${CMAKE_MATCH_1})
set(TOOLKIT_VERSION_MINOR ${CMAKE_MATCH_2})
set(TOOLKIT_VERSION_PATCH ${CMAKE_MATCH_3})
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/VERSION")

set(TOOLKIT_VERSION_TEMPLATE_DIR "${CMAKE_CURRENT_LIST_DIR}")
configure_file("${TOOLKIT_VERSION_TEMPLATE_DIR}/toolkit_version.h.in" "${CMAKE_BINARY_DIR}/generated/toolkit_version.h" @ONLY)
add_library(toolkit_version INTERFACE)
target_include_directories(toolkit_version INTERFACE "${CMAKE_BINARY_DIR}/generated")

function(toolkit_version_resource target description)
    if(NOT WIN32)
        return()
    endif()
    get_target_property(type ${target} TYPE)
    get_target_property(output ${target} OUTPUT_NAME)
    if(NOT output)
        set(output ${target})
    endif()
    if(type STREQUAL "EXECUTABLE")
        set(TOOLKIT_RC_FILETYPE VFT_APP)
        set(TOOLKIT_RC_FILENAME "${output}.exe")
    else()
        set(TOOLKIT_RC_FILETYPE VFT_DLL)
        toolkit_plugin_suffix(suffix)
        set(TOOLKIT_RC_FILENAME "${output}${suffix}")
    endif()
    set(TOOLKIT_RC_DESCRIPTION "${description}")
    set(TOOLKIT_RC_INTERNAL "${output}")
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
    configure_file("${TOOLKIT_VERSION_TEMPLATE_DIR}/version.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
endfunction()
