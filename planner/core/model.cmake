korvo_add_library(planner_core ALIAS korvo::planner_core
  SOURCES observation.cpp plan.cpp timing.cpp
  DEPS korvo::planner_time korvo::planner_profile korvo::automation
  PRIVATE_DEPS korvo::text)

korvo_add_test(planner_core_tests
  SOURCES tests/observation_test.cpp tests/plan_test.cpp tests/timing_test.cpp
  LIBS korvo::planner_core)
