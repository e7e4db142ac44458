# Runs check_layering.cmake on the folder of planted offences (violations/) and fails unless the
# check fails there, naming each planted offence and none of the allowed includes beside them.
#   cmake -DCHECK=<check_layering.cmake> -DROOT=<violations dir> -P expect_refusal.cmake
execute_process(COMMAND "${CMAKE_COMMAND}" "-DROOT=${ROOT}" -P "${CHECK}" RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(report "${out}${err}")
if(status EQUAL 0)
    message(FATAL_ERROR "the layering check passed a tree that breaks every rule:\n${report}")
endif()
set(expected
    "plugins/demo/logic.inc:2: plug-in logic includes a platform header"
    "plugins/demo/logic.inc:3: plug-in logic includes a platform header"
    "plugins/demo/logic.inc:4: plug-in logic includes a toolkit header"
    "plugins/demo/logic.inc:5: plug-in logic includes a side of the platform layer"
    "plugins/demo/logic.inc:6: plug-in logic includes a platform header"
    "plugins/pdt10/decoder.inc:2: the decoder includes the host layer"
    "editor/qt/window.inc:2: a front end other than Win32 includes windows.h"
    "editor/qt/window.inc:5: a front end includes beyond its own folder and the core"
    "editor/qt/window.inc:6: a front end includes beyond its own folder and the core"
    "editor/win32/box.inc:2: the Win32 front end includes a Qt header"
    "tools/demo/main.inc:2: a tool includes a plug-in's own header"
    "tools/demo/main.inc:3: a tool includes a plug-in's own header")
set(allowed
    "plugins/demo/logic.inc:7:" "plugins/demo/exports.cpp" "side.inc" "plugins/pdt10/decoder.inc:3:"
    "editor/qt/window.inc:3:" "editor/qt/window.inc:4:" "editor/qt/window.inc:7:" "editor/win32/box.inc:3:"
    "editor/core/" "tools/demo/main.inc:4:" "tools/demo/main.inc:5:")
set(wrong "")
foreach(line IN LISTS expected)
    string(FIND "${report}" "${line}" at)
    if(at EQUAL -1)
        string(APPEND wrong "not reported: ${line}\n")
    endif()
endforeach()
foreach(line IN LISTS allowed)
    string(FIND "${report}" "${line}" at)
    if(NOT at EQUAL -1)
        string(APPEND wrong "reported though allowed: ${line}\n")
    endif()
endforeach()
if(wrong)
    message(FATAL_ERROR "${wrong}the check said:\n${report}")
endif()
message(STATUS "the layering check refuses each planted offence and nothing else")
