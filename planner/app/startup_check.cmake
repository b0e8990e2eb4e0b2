# Runs orrelin as a user would, in a home folder of its own: a first start (the main window is
# shown once, off screen, and the program ends), then a start whose profile is broken (the
# message is shown and the program ends with an error code). --startup-report prints what
# start-up found and sends messages to standard error.
# Usage: cmake -DORRELIN=<program> -DHOME_DIR=<scratch folder> -P startup_check.cmake

file(REMOVE_RECURSE "${HOME_DIR}")
file(MAKE_DIRECTORY "${HOME_DIR}")
# No session bus: the probes report "not installed".
set(run_env HOME=${HOME_DIR} XDG_CONFIG_HOME=${HOME_DIR}/config
    DBUS_SESSION_BUS_ADDRESS=unix:path=${HOME_DIR}/no-bus QT_QPA_PLATFORM=offscreen
    XDG_RUNTIME_DIR=${HOME_DIR}/runtime)

function(fail what)
  message(FATAL_ERROR "${what}\nexit: ${rc}\nout:\n${out}\nerr:\n${err}")
endfunction()

# --help and --version print and end without touching the home folder.
foreach(flag --help --version)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${run_env} "${ORRELIN}" ${flag}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(GLOB left "${HOME_DIR}/*")
  if(NOT (rc EQUAL 0) OR left)
    fail("${flag} ends at once and leaves the home folder empty")
  endif()
endforeach()
if(NOT (out MATCHES "^orrelin \\(Korvo Planner\\) [0-9]+\\.[0-9]+\\.[0-9]+\n$"))
  fail("--version names the version")
endif()

file(MAKE_DIRECTORY "${HOME_DIR}/runtime")
file(CHMOD "${HOME_DIR}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${run_env} "${ORRELIN}" --startup-report
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT (rc EQUAL 0))
  fail("a first start succeeds")
endif()
if(NOT (out MATCHES "Window: shown"))
  fail("a user start shows the main window")
endif()
if(NOT (out MATCHES "First run: yes"))
  fail("the first run is seen")
endif()
if(NOT (out MATCHES "MaxIm present: no\nKorvo present: no"))
  fail("no component without a bus")
endif()
if(NOT (out MATCHES "Start: user"))
  fail("a user start")
endif()
if(NOT (out MATCHES "Default plans folder: [^\n]*/Documents/Korvo Astronomy/Plans"))
  fail("plans under the documents folder")
endif()
if(NOT (IS_DIRECTORY "${HOME_DIR}/Documents/Korvo Astronomy/Plans"))
  fail("the plans folder exists")
endif()
set(profile "${HOME_DIR}/config/Korvo Planner/ActiveProfile.xml")
if(NOT (EXISTS "${profile}"))
  fail("the profile is created")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${run_env} "${ORRELIN}" -Embedding
  --startup-report RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT (out MATCHES "Start: automation"))
  fail("an automation start")
endif()
if(out MATCHES "Window: shown")
  fail("an automation start shows no window")
endif()

file(WRITE "${profile}" "<Korvo")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${run_env} "${ORRELIN}" --startup-report
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  fail("a broken profile ends the program with an error code")
endif()
if(NOT (err MATCHES "Failed to load config file [^\n]*ActiveProfile.xml"))
  fail("the message names the file")
endif()
file(READ "${profile}" kept)
if(NOT (kept STREQUAL "<Korvo"))
  fail("the broken profile is left as it was")
endif()
file(REMOVE_RECURSE "${HOME_DIR}")
