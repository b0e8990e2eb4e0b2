target_sources(planner_profile PRIVATE settings.cpp field_checks.cpp)

korvo_add_test(planner_settings_tests
  SOURCES tests/settings_test.cpp tests/field_checks_test.cpp
  LIBS korvo::planner_profile)
