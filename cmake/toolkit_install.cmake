# Where `cmake --install` puts the deliverables, and the one function that installs a built
# target there. Every install() rule names a COMPONENT; the packages (./package, packaging/) take
# exactly the components listed in packaging/components.cmake.
#
# Windows: everything lands flat in the prefix (the folder of the zip), programs beside the
# plug-ins, as in the dist folder.
# Linux (the Debian package's layout):
#   TOOLKIT_INSTALL_BINDIR     bin                           programs on PATH
#   TOOLKIT_INSTALL_LIBDIR     lib/<multiarch>/quillet       libspilocal.so, the package's own folder
#   TOOLKIT_INSTALL_PLUGINDIR  lib/<multiarch>/quillet/plugins  the Linux plug-ins
#   TOOLKIT_INSTALL_DOCDIR     share/doc/quillet
#
# toolkit_install(<target> COMPONENT <component> [PROGRAM | PLUGIN] [DESTINATION <dir>])
#   Installs <target> (PROGRAM: TOOLKIT_INSTALL_BINDIR, PLUGIN: TOOLKIT_INSTALL_PLUGINDIR, or
#   DESTINATION) and, on Linux, when it links libspilocal.so, sets its installed search path to
#   TOOLKIT_INSTALL_LIBDIR relative to where it lands ($ORIGIN/...). The build keeps $ORIGIN alone
#   (the dist folder holds everything side by side), so the installed copy is rewritten with
#   patchelf; a search path with empty entries (which would search the current folder) never
#   appears in either.
if(WIN32)
    set(TOOLKIT_INSTALL_BINDIR ".")
    set(TOOLKIT_INSTALL_LIBDIR ".")
    set(TOOLKIT_INSTALL_PLUGINDIR ".")
    set(TOOLKIT_INSTALL_DOCDIR ".")
else()
    include(GNUInstallDirs)
    if(CMAKE_LIBRARY_ARCHITECTURE)
        set(toolkit_libdir "lib/${CMAKE_LIBRARY_ARCHITECTURE}")
    else()
        set(toolkit_libdir "${CMAKE_INSTALL_LIBDIR}")
    endif()
    set(TOOLKIT_INSTALL_BINDIR "${CMAKE_INSTALL_BINDIR}")
    set(TOOLKIT_INSTALL_LIBDIR "${toolkit_libdir}/quillet")
    set(TOOLKIT_INSTALL_PLUGINDIR "${toolkit_libdir}/quillet/plugins")
    set(TOOLKIT_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/quillet")
    set(TOOLKIT_INSTALL_MANDIR "${CMAKE_INSTALL_MANDIR}")
    set(TOOLKIT_INSTALL_DATADIR "${CMAKE_INSTALL_DATAROOTDIR}")
    find_program(TOOLKIT_PATCHELF patchelf)
endif()

function(toolkit_install target)
    cmake_parse_arguments(I "PROGRAM;PLUGIN" "COMPONENT;DESTINATION" "" ${ARGN})
    toolkit_refuse_unknown(I toolkit_install)
    if(NOT I_COMPONENT)
        message(FATAL_ERROR "toolkit_install(${target}): COMPONENT is required")
    endif()
    if(I_DESTINATION)
        set(dest "${I_DESTINATION}")
    elseif(I_PLUGIN)
        set(dest "${TOOLKIT_INSTALL_PLUGINDIR}")
    elseif(I_PROGRAM)
        set(dest "${TOOLKIT_INSTALL_BINDIR}")
    else()
        message(FATAL_ERROR "toolkit_install(${target}): give PROGRAM, PLUGIN or DESTINATION")
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION "${dest}" COMPONENT ${I_COMPONENT}
                              LIBRARY DESTINATION "${dest}" COMPONENT ${I_COMPONENT})
    if(WIN32)
        return()
    endif()
    # Does it link libspilocal.so (directly, through spi_host)? Then it needs the search path.
    get_target_property(rpath ${target} INSTALL_RPATH)
    if(NOT rpath STREQUAL "$ORIGIN")
        return()
    endif()
    file(RELATIVE_PATH up "/root/${dest}" "/root/${TOOLKIT_INSTALL_LIBDIR}")
    string(REGEX REPLACE "/$" "" up "${up}")
    if(up STREQUAL "")
        set(origin "$ORIGIN")
    else()
        set(origin "$ORIGIN/${up}")
    endif()
    if(NOT TOOLKIT_PATCHELF)
        install(CODE "message(FATAL_ERROR \"installing ${target} needs patchelf (scripts/debian-packages.txt)\")"
                COMPONENT ${I_COMPONENT})
        return()
    endif()
    install(CODE "
        set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dest}/$<TARGET_FILE_NAME:${target}>\")
        execute_process(COMMAND \"${TOOLKIT_PATCHELF}\" --set-rpath \"${origin}\" \"\${file}\"
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR \"patchelf could not set the search path of \${file}\")
        endif()"
        COMPONENT ${I_COMPONENT})
endfunction()
