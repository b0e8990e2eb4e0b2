# Installs the build to a scratch prefix and runs the installed planner from there: it must find
# its help pages, tips and the catalog component under the prefix, and the desktop entry must
# validate.
# Usage: cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix>
#              -DCOMPONENT_DIR=<component folder below the prefix> -P install_check.cmake

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT (rc EQUAL 0))
  message(FATAL_ERROR "install failed:\n${out}\n${err}")
endif()

foreach(f bin/orrelin share/korvo-planner/help/ReadMe.htm share/korvo-planner/help/contents.txt
    share/korvo-planner/TipOfDay.txt ${COMPONENT_DIR}/libGallet.so ${COMPONENT_DIR}/Gallet.dat
    ${COMPONENT_DIR}/libTabbrin.so.1
    share/applications/korvo-planner.desktop share/icons/hicolor/128x128/apps/korvo-planner.png)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND ${VALIDATE} "${PREFIX}/share/applications/korvo-planner.desktop"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT (rc EQUAL 0) OR out MATCHES "error")
    message(FATAL_ERROR "the desktop entry does not validate:\n${out}\n${err}")
  endif()
endif()

set(home "${PREFIX}/home")
file(MAKE_DIRECTORY "${home}/runtime")
file(CHMOD "${home}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${home} XDG_CONFIG_HOME=${home}/config
    XDG_RUNTIME_DIR=${home}/runtime QT_QPA_PLATFORM=offscreen
    DBUS_SESSION_BUS_ADDRESS=unix:path=${home}/no-bus
    "${PREFIX}/bin/orrelin" --startup-report
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT (rc EQUAL 0) OR NOT (out MATCHES "Window: shown"))
  message(FATAL_ERROR "the installed planner does not start:\n${out}\n${err}")
endif()
if(NOT (out MATCHES "Data folder: ${PREFIX}/share/korvo-planner\n"))
  message(FATAL_ERROR "help and tips are not taken from the prefix:\n${out}")
endif()
if(NOT (out MATCHES "Catalog: installed"))
  message(FATAL_ERROR "the catalog component is not found under the prefix:\n${out}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
