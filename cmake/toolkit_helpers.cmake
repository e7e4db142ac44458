# Helper functions shared by every folder. Each refuses arguments it does not know, so that a
# misspelt keyword stops the configure step instead of dropping a source or a library silently.
#
# add_spi_plugin(<Name> DEF <file.def> SOURCES <src...> [LIBS <lib...>] [RC <file.rc>]
#                [DESCRIPTION <text>])
#   A Susie plug-in: <Name>.spi on 32-bit Windows, <Name>.sph on 64-bit Windows, <Name>.so on
#   Linux, written to the flavour's dist folder. On Windows the .def file gives the plain,
#   undecorated export names and the runtime is linked statically, so the DLL imports only
#   system DLLs. On Linux only the symbols marked SPI_EXPORT are visible (the hidden visibility
#   preset of the top folder), nothing of the static libraries linked in is exported, and the
#   library search path is $ORIGIN alone. On Windows it carries a version resource with
#   DESCRIPTION (default "<Name> Susie plug-in"; see cmake/toolkit_version.cmake).
#
# toolkit_dist_program(<target> [DESCRIPTION <text>])
#   A program that lands in the dist folder beside the plug-ins: on Windows the runtime linked
#   statically and a version resource with DESCRIPTION (default: the target's name), on Linux
#   $ORIGIN as its only library search path (it finds libspilocal.so there).
#
# toolkit_windows_program(<target> [WMAIN] [MANIFEST <file.manifest>] [RESOURCE_DEPENDS <file...>])
#   A Windows program of the toolkit's own (Quillet.exe, its benchmark, the test drivers), Windows
#   flavours only: the Windows defines every such program is built with (the Unicode API, lean
#   headers, no min/max macros, Windows 7 and later), the runtime linked statically as for every
#   deliverable (toolkit_dist_program), so that it imports only system DLLs. WMAIN: the entry point
#   is wWinMain or wmain (-municode). MANIFEST: the manifest its .rc file embeds; with
#   RESOURCE_DEPENDS (pictures, icons, headers the .rc reads) the .rc is compiled again when one
#   of them changes.
#
# add_unit_test(<name> SOURCES <src...> [LIBS <lib...>] [LABELS <label...>] [WINDOWS])
#   A GoogleTest executable registered with ctest. Natively always; with WINDOWS also in the
#   Windows flavours when they build tests (TOOLKIT_BUILD_TESTS), where ctest runs it under Wine
#   (label "wine-unit"). Its environment names TOOLKIT_DIST and TOOLKIT_SOURCE. Its own sources
#   get TOOLKIT_TEST_COMPILE_OPTIONS too (the asan preset builds them unoptimised, the linux preset
#   at -O1 with line tables only: the code under test keeps its own flags, and the test programs
#   build in a fraction of the time).
#
# add_wine_test(<name> COMMAND <cmd...> [FIXTURES <fixture...>] [RESOURCE_LOCK <name...>]
#               [TIMEOUT <seconds>])
#   A native test that runs the Windows builds under Wine (labels "wine" and "windows"), after the
#   FIXTURES it needs (ctest fixtures that write its input files, e.g. add_fixture_step below), and
#   never beside another test holding one of its RESOURCE_LOCKs (a shared Wine registry key). Each
#   keyword may be given more than once (a folder's wrapper adds its own fixtures to the caller's).
#
# add_fixture_step(<fixture> COMMAND <cmd...> [REQUIRES <fixture...>] [LABELS <label...>])
#   A ctest step that makes the input files of the tests that name <fixture> (FIXTURES_SETUP),
#   once per run, after the fixtures it REQUIRES. Its command is a program or a script file of the
#   tests' folder: no shell text written into CMake. LABELS default to "wine;windows" (the Wine
#   tests' fixtures).
#
# add_dll_check(<name> FILE <path> [DEF <file.def>] [WIDE_TWINS])
#   Checks a Windows build's export and import tables (labels "dll" and "windows"); with
#   WIDE_TWINS every interface export must have its wide-character twin beside it.
#
# Both of the last two require the fixture windows_builds (tests/CMakeLists.txt), which fails with
# a clear message when dist/win32 or dist/win64 is missing or older than its sources.
#
# add_fuzz_target(<name> SOURCES <fuzz.cpp...> INSTRUMENTED <src...> [INCLUDES <dir...>]
#                 [FUZZ_LIBS <lib...>] SEEDS <src...> [SEED_INCLUDES <dir...>] [REPLAY_LIBS <lib...>])
#   Called from tests/fuzz/<name>/, which the native build enters with the tests
#   (TOOLKIT_BUILD_TESTS) or with TOOLKIT_FUZZ. With TOOLKIT_FUZZ (clang): <name>_fuzz, a
#   libFuzzer program with AddressSanitizer and UBSan, the INSTRUMENTED sources (the code under
#   test) compiled into it. Otherwise: <name>_replay, the target with the shared replay driver
#   (tests/fuzz) and the SEEDS sources, linked against REPLAY_LIBS, and its --self-test registered
#   as ctest <name>_fuzz_replay. Every input a fuzzer ever found lies in tests/fuzz-found/<name>/,
#   one file per case named for what it shows; each is replayed as ctest <name>_found_<file>.
#   Both land in <build>/fuzz.

include(toolkit_version)
include(toolkit_install)

# Stops the configure step when a helper was given arguments it does not take.
macro(toolkit_refuse_unknown prefix fn)
    if(${prefix}_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "${fn}: unknown arguments: ${${prefix}_UNPARSED_ARGUMENTS}")
    endif()
    if(${prefix}_KEYWORDS_MISSING_VALUES)
        message(FATAL_ERROR "${fn}: no value given for ${${prefix}_KEYWORDS_MISSING_VALUES}")
    endif()
endmacro()

function(toolkit_plugin_suffix out)
    if(WIN32)
        if(SPI_BITS EQUAL 64)
            set(${out} ".sph" PARENT_SCOPE)
        else()
            set(${out} ".spi" PARENT_SCOPE)
        endif()
    else()
        set(${out} ".so" PARENT_SCOPE)
    endif()
endfunction()

function(toolkit_windows_dll_options target)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    if(SPI_BITS EQUAL 32)
        # stdcall exports keep their plain names from the .def file.
        target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup -Wl,--kill-at)
    endif()
endfunction()

# The one place that decides how a deliverable links and where it looks for libraries.
function(toolkit_dist_program target)
    cmake_parse_arguments(D "" "DESCRIPTION" "" ${ARGN})
    toolkit_refuse_unknown(D toolkit_dist_program)
    if(WIN32)
        toolkit_windows_dll_options(${target})
        if(NOT D_DESCRIPTION)
            set(D_DESCRIPTION "${target}")
        endif()
        toolkit_version_resource(${target} "${D_DESCRIPTION}")
    else()
        # $ORIGIN only: the build folder never ends up in a deliverable's search path.
        set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
    endif()
endfunction()

function(toolkit_windows_program target)
    cmake_parse_arguments(P "WMAIN" "MANIFEST" "RESOURCE_DEPENDS" ${ARGN})
    toolkit_refuse_unknown(P toolkit_windows_program)
    if(NOT WIN32)
        message(FATAL_ERROR "toolkit_windows_program(${target}): a Windows flavour's program")
    endif()
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
    if(P_WMAIN)
        target_link_options(${target} PRIVATE -municode)
    endif()
    toolkit_dist_program(${target})
    set(depends)
    if(P_MANIFEST)
        get_filename_component(manifest "${P_MANIFEST}" ABSOLUTE)
        list(APPEND depends "${manifest}")
    endif()
    foreach(f IN LISTS P_RESOURCE_DEPENDS)
        get_filename_component(f "${f}" ABSOLUTE)
        list(APPEND depends "${f}")
    endforeach()
    if(depends)
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.rc$")
        if(NOT sources)
            message(FATAL_ERROR "toolkit_windows_program(${target}): MANIFEST or RESOURCE_DEPENDS without a .rc source")
        endif()
        set_property(SOURCE ${sources} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${depends})
    endif()
endfunction()

function(add_spi_plugin name)
    cmake_parse_arguments(P "" "DEF;RC;DESCRIPTION" "SOURCES;LIBS" ${ARGN})
    toolkit_refuse_unknown(P add_spi_plugin)
    if(NOT P_DEF OR NOT P_SOURCES)
        message(FATAL_ERROR "add_spi_plugin(${name}): DEF and SOURCES are required")
    endif()
    toolkit_plugin_suffix(suffix)
    set(srcs ${P_SOURCES})
    if(WIN32)
        list(APPEND srcs ${P_DEF})
        if(P_RC)
            list(APPEND srcs ${P_RC})
        endif()
    endif()
    add_library(${name} SHARED ${srcs})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "${suffix}" OUTPUT_NAME "${name}")
    target_link_libraries(${name} PRIVATE spi_host ${P_LIBS})
    if(NOT P_DESCRIPTION)
        set(P_DESCRIPTION "${name} Susie plug-in")
    endif()
    toolkit_dist_program(${name} DESCRIPTION "${P_DESCRIPTION}")
    if(NOT WIN32)
        # Only the SPI_EXPORT entry points are visible: nothing of the static libraries linked
        # in (host helpers, decoder) can clash with another plug-in's copy in the same process.
        target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
    endif()
    get_filename_component(def_path "${P_DEF}" ABSOLUTE)
    set_property(TARGET ${name} PROPERTY SPI_DEF_FILE "${def_path}")
    set_property(GLOBAL APPEND PROPERTY TOOLKIT_PLUGINS ${name})
endfunction()

# The environment every Wine run shares: the build folder's own prefix, quiet, no downloads.
set(TOOLKIT_WINE_ENV
    "WINEPREFIX=${TOOLKIT_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")

function(toolkit_windows_test name)
    set_property(TEST ${name} APPEND PROPERTY LABELS windows)
    set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED windows_builds)
endfunction()

function(add_wine_test name)
    cmake_parse_arguments(W "" "TIMEOUT" "COMMAND;FIXTURES;RESOURCE_LOCK" ${ARGN})
    toolkit_refuse_unknown(W add_wine_test)
    if(NOT TOOLKIT_BUILD_TESTS OR WIN32)
        return()
    endif()
    if(NOT W_COMMAND)
        message(FATAL_ERROR "add_wine_test(${name}): COMMAND is required")
    endif()
    add_test(NAME ${name} COMMAND ${W_COMMAND})
    set_tests_properties(${name} PROPERTIES
        LABELS wine
        FIXTURES_REQUIRED wine_prefix
        ENVIRONMENT "${TOOLKIT_WINE_ENV};TOOLKIT_DIST=${TOOLKIT_DIST_DIR};TOOLKIT_WIN32_DIST=${TOOLKIT_WIN32_DIST};TOOLKIT_WIN64_DIST=${TOOLKIT_WIN64_DIST};TOOLKIT_SOURCE=${CMAKE_SOURCE_DIR};TOOLKIT_WORK=${CMAKE_BINARY_DIR}/wine-work/${name}")
    if(W_FIXTURES)
        set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED ${W_FIXTURES})
    endif()
    if(W_RESOURCE_LOCK)
        set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK ${W_RESOURCE_LOCK})
    endif()
    if(W_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${W_TIMEOUT})
    endif()
    toolkit_windows_test(${name})
endfunction()

function(add_fixture_step fixture)
    cmake_parse_arguments(S "" "" "COMMAND;REQUIRES;LABELS" ${ARGN})
    toolkit_refuse_unknown(S add_fixture_step)
    if(NOT TOOLKIT_BUILD_TESTS OR WIN32)
        return()
    endif()
    if(NOT S_COMMAND)
        message(FATAL_ERROR "add_fixture_step(${fixture}): COMMAND is required")
    endif()
    if(NOT S_LABELS)
        set(S_LABELS wine windows)
    endif()
    add_test(NAME ${fixture} COMMAND ${S_COMMAND})
    set_tests_properties(${fixture} PROPERTIES FIXTURES_SETUP ${fixture} LABELS "${S_LABELS}")
    if(S_REQUIRES)
        set_property(TEST ${fixture} APPEND PROPERTY FIXTURES_REQUIRED ${S_REQUIRES})
    endif()
endfunction()

function(add_dll_check name)
    cmake_parse_arguments(C "WIDE_TWINS" "FILE;DEF" "" ${ARGN})
    toolkit_refuse_unknown(C add_dll_check)
    if(NOT TOOLKIT_BUILD_TESTS OR WIN32)
        return()
    endif()
    set(twins)
    if(C_WIDE_TWINS)
        set(twins --wide-twins)
    endif()
    add_test(NAME ${name} COMMAND "${CMAKE_SOURCE_DIR}/tests/plugins/host/check-dll.sh" ${twins} "${C_FILE}" ${C_DEF})
    set_tests_properties(${name} PROPERTIES LABELS dll)
    toolkit_windows_test(${name})
endfunction()

function(add_unit_test name)
    cmake_parse_arguments(T "WINDOWS" "" "SOURCES;LIBS;LABELS" ${ARGN})
    toolkit_refuse_unknown(T add_unit_test)
    if(NOT TOOLKIT_BUILD_TESTS OR (WIN32 AND NOT T_WINDOWS))
        return()
    endif()
    add_executable(${name} ${T_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gtest_main)
    target_compile_options(${name} PRIVATE ${TOOLKIT_TEST_COMPILE_OPTIONS})
    add_test(NAME ${name} COMMAND ${name})
    set(env "TOOLKIT_DIST=${TOOLKIT_DIST_DIR};TOOLKIT_SOURCE=${CMAKE_SOURCE_DIR}")
    if(WIN32)
        # Run under Wine (CMAKE_CROSSCOMPILING_EMULATOR) in the prefix the fixture makes.
        toolkit_windows_dll_options(${name})
        set(env "${env};${TOOLKIT_WINE_ENV}")
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix LABELS wine-unit)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
    if(T_LABELS)
        set_property(TEST ${name} APPEND PROPERTY LABELS ${T_LABELS})
    endif()
endfunction()

function(add_fuzz_target name)
    cmake_parse_arguments(F "" "" "SOURCES;INSTRUMENTED;INCLUDES;FUZZ_LIBS;SEEDS;SEED_INCLUDES;REPLAY_LIBS" ${ARGN})
    toolkit_refuse_unknown(F add_fuzz_target)
    if(WIN32)
        return()
    endif()
    set(driver "${CMAKE_SOURCE_DIR}/tests/fuzz")
    if(TOOLKIT_FUZZ)
        add_executable(${name}_fuzz ${F_SOURCES} ${F_INSTRUMENTED})
        # The targets may use the tests' framework-free helpers (tests/support/live_blocks.h).
        target_include_directories(${name}_fuzz PRIVATE ${F_INCLUDES} "${driver}" "${CMAKE_SOURCE_DIR}/tests/support")
        target_link_libraries(${name}_fuzz PRIVATE ${F_FUZZ_LIBS})
        set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
        target_compile_options(${name}_fuzz PRIVATE ${fuzz_flags})
        target_link_options(${name}_fuzz PRIVATE ${fuzz_flags})
        set_target_properties(${name}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
    else()
        add_executable(${name}_replay ${F_SOURCES} ${F_SEEDS} "${driver}/replay_main.cpp")
        # The seeds may use the tests' shared helpers (tests/support) to build their inputs.
        target_include_directories(${name}_replay PRIVATE "${driver}" ${F_SEED_INCLUDES} "${CMAKE_SOURCE_DIR}/tests/support")
        target_link_libraries(${name}_replay PRIVATE ${F_REPLAY_LIBS})
        set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
        if(TOOLKIT_BUILD_TESTS)
            add_test(NAME ${name}_fuzz_replay COMMAND ${name}_replay --self-test)
            file(GLOB found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/fuzz-found/${name}/*")
            foreach(input IN LISTS found)
                get_filename_component(case "${input}" NAME)
                add_test(NAME ${name}_found_${case} COMMAND ${name}_replay "${input}")
                set_tests_properties(${name}_found_${case} PROPERTIES LABELS fuzz-found)
            endforeach()
        endif()
    endif()
endfunction()
