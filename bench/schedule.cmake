# The night planner against astroplan's PriorityScheduler (bench/compare_astroplan.py runs both
# on the same target lists): this program plans one night from a CSV list and prints the
# proposal and the time it took as JSON.
add_executable(schedule_compare ${CMAKE_CURRENT_LIST_DIR}/schedule_compare.cpp)
korvo_module(schedule_compare)
target_link_libraries(schedule_compare PRIVATE korvo::planner_schedule korvo::planner_sky
  korvo::planner_core korvo::planner_profile)
