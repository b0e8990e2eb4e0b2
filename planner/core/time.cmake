korvo_add_library(planner_time ALIAS korvo::planner_time
  SOURCES win32time.cpp datetime.cpp sexagesimal.cpp mod_main.cpp
  DEPS korvo::os korvo::automation
  PRIVATE_DEPS korvo::regex korvo::text)

korvo_add_library(planner_startup ALIAS korvo::planner_startup
  SOURCES startup.cpp
  DEPS korvo::planner_time korvo::planner_profile korvo::os)

korvo_add_test(planner_time_tests
  SOURCES tests/time_test.cpp
  LIBS korvo::planner_time)
