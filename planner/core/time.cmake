# Time and angle services, the shared services without a window, the console prompter; start-up.
korvo_add_library(planner_time ALIAS korvo::planner_time
  SOURCES win32time.cpp datetime.cpp sexagesimal.cpp mod_main.cpp console_prompter.cpp
  DEPS korvo::os korvo::automation
  PRIVATE_DEPS korvo::regex korvo::text)

korvo_add_library(planner_startup ALIAS korvo::planner_startup
  SOURCES startup.cpp
  DEPS korvo::planner_time korvo::planner_profile korvo::os
  PRIVATE_DEPS korvo::text)

korvo_add_test(planner_time_tests
  SOURCES tests/time_test.cpp tests/sexagesimal_test.cpp tests/mod_main_test.cpp
  LIBS korvo::planner_time korvo::text)

korvo_add_test(planner_startup_tests
  SOURCES tests/startup_test.cpp
  LIBS korvo::planner_startup)

korvo_add_fuzzer(fuzz_sexagesimal
  SOURCES tests/fuzz_sexagesimal.cpp
  LIBS korvo::planner_time)
