# Helper functions shared by every folder.
#
# add_spi_plugin(<Name> DEF <file.def> SOURCES <src...> [LIBS <lib...>] [RC <file.rc>])
#   A Susie plug-in: <Name>.spi on 32-bit Windows, <Name>.sph on 64-bit Windows, <Name>.so on
#   Linux, written to the flavour's dist folder. On Windows the .def file gives the plain,
#   undecorated export names and the runtime is linked statically, so the DLL imports only
#   system DLLs. On Linux only the symbols marked SPI_EXPORT are visible.
#
# add_unit_test(<name> SOURCES <src...> [LIBS <lib...>] [LABELS <label...>])
#   A GoogleTest executable registered with ctest (native builds only).
#
# add_fuzz_target(<name> SOURCES <fuzz.cpp...> INSTRUMENTED <src...> [INCLUDES <dir...>]
#                 [FUZZ_LIBS <lib...>] SEEDS <src...> [SEED_INCLUDES <dir...>] [REPLAY_LIBS <lib...>])
#   With TOOLKIT_FUZZ (clang): <name>_fuzz, a libFuzzer program with AddressSanitizer and UBSan,
#   the INSTRUMENTED sources (the code under test) compiled into it. Otherwise, natively:
#   <name>_replay, the target with the shared replay driver (plugins/host/fuzz) and the SEEDS
#   sources, linked against REPLAY_LIBS, and its --self-test registered as ctest <name>_fuzz_replay.
#   Both land in <build>/fuzz.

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

function(add_spi_plugin name)
    cmake_parse_arguments(P "" "DEF;RC" "SOURCES;LIBS" ${ARGN})
    toolkit_plugin_suffix(suffix)
    set(srcs ${P_SOURCES})
    if(WIN32)
        list(APPEND srcs ${P_DEF})
        if(P_RC)
            list(APPEND srcs ${P_RC})
        endif()
    endif()
    add_library(${name} SHARED ${srcs})
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        SUFFIX "${suffix}"
        OUTPUT_NAME "${name}"
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_link_libraries(${name} PRIVATE spi_host ${P_LIBS})
    if(WIN32)
        toolkit_windows_dll_options(${name})
    else()
        set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
        # Only the SPI_EXPORT entry points are visible: nothing of the static libraries linked
        # in (host helpers, decoder) can clash with another plug-in's copy in the same process.
        target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
    endif()
    get_filename_component(def_path "${P_DEF}" ABSOLUTE)
    set_property(TARGET ${name} PROPERTY SPI_DEF_FILE "${def_path}")
    set_property(GLOBAL APPEND PROPERTY TOOLKIT_PLUGINS ${name})
endfunction()

# add_wine_test(<name> COMMAND <cmd...>)
#   A test that runs Windows builds under Wine (label "wine"), in the build folder's own
#   WINEPREFIX, after the prefix has been made. TOOLKIT_WIN32_DIST and TOOLKIT_WIN64_DIST say
#   where the .spi/.sph plug-ins and spihost.exe are; TOOLKIT_DIST the native build's.
function(add_wine_test name)
    cmake_parse_arguments(W "" "" "COMMAND" ${ARGN})
    if(NOT TOOLKIT_BUILD_TESTS)
        return()
    endif()
    add_test(NAME ${name} COMMAND ${W_COMMAND})
    set_tests_properties(${name} PROPERTIES
        LABELS wine
        FIXTURES_REQUIRED wine_prefix
        ENVIRONMENT "WINEPREFIX=${TOOLKIT_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;TOOLKIT_DIST=${TOOLKIT_DIST_DIR};TOOLKIT_WIN32_DIST=${TOOLKIT_WIN32_DIST};TOOLKIT_WIN64_DIST=${TOOLKIT_WIN64_DIST};TOOLKIT_SOURCE=${CMAKE_SOURCE_DIR};TOOLKIT_WORK=${CMAKE_BINARY_DIR}/wine-work/${name}")
endfunction()

function(add_unit_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT TOOLKIT_BUILD_TESTS)
        return()
    endif()
    add_executable(${name} ${T_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "TOOLKIT_DIST=${TOOLKIT_DIST_DIR};TOOLKIT_SOURCE=${CMAKE_SOURCE_DIR}")
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()

function(add_fuzz_target name)
    cmake_parse_arguments(F "" "" "SOURCES;INSTRUMENTED;INCLUDES;FUZZ_LIBS;SEEDS;SEED_INCLUDES;REPLAY_LIBS" ${ARGN})
    if(WIN32)
        return()
    endif()
    set(driver "${CMAKE_SOURCE_DIR}/plugins/host/fuzz")
    if(TOOLKIT_FUZZ)
        add_executable(${name}_fuzz ${F_SOURCES} ${F_INSTRUMENTED})
        target_include_directories(${name}_fuzz PRIVATE ${F_INCLUDES} "${driver}")
        target_link_libraries(${name}_fuzz PRIVATE ${F_FUZZ_LIBS})
        set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
        target_compile_options(${name}_fuzz PRIVATE ${fuzz_flags})
        target_link_options(${name}_fuzz PRIVATE ${fuzz_flags})
        set_target_properties(${name}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
    else()
        add_executable(${name}_replay ${F_SOURCES} ${F_SEEDS} "${driver}/replay_main.cpp")
        target_include_directories(${name}_replay PRIVATE "${driver}" ${F_SEED_INCLUDES})
        target_link_libraries(${name}_replay PRIVATE ${F_REPLAY_LIBS})
        set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
        if(TOOLKIT_BUILD_TESTS)
            add_test(NAME ${name}_fuzz_replay COMMAND ${name}_replay --self-test)
        endif()
    endif()
endfunction()

# Adds every folder below the current one that has a CMakeLists.txt, in sorted order; only the
# top folder of each branch is added, since it adds its own children.
function(add_subfolders_with_lists)
    file(GLOB_RECURSE lists RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" CONFIGURE_DEPENDS "*/CMakeLists.txt")
    list(SORT lists)
    foreach(list_file IN LISTS lists)
        get_filename_component(dir "${list_file}" DIRECTORY)
        get_filename_component(parent "${dir}" DIRECTORY)
        if(parent STREQUAL "" OR NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${parent}/CMakeLists.txt")
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()
