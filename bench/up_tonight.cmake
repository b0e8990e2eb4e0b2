# "Up tonight" over the shipped catalog's 27,000 records as the deep-sky search runs it (goal
# under 200 ms), and the night chart's redraw for a six-target plan.
add_executable(up_tonight_bench ${CMAKE_CURRENT_LIST_DIR}/up_tonight_bench.cpp)
korvo_module(up_tonight_bench)
target_link_libraries(up_tonight_bench PRIVATE korvo::planner_sky korvo::planner_sky_gallet
  korvo::planner_core korvo::gallet benchmark::benchmark)
target_compile_definitions(up_tonight_bench PRIVATE
  GALLET_SHIPPED_DATA="${PROJECT_SOURCE_DIR}/catalog/data/Gallet.dat")
