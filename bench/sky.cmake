# The sky: the observability check of a 200-entry night plan at one-minute steps (goal under
# 20 ms), the shipped catalog's 27,000 positions over a night at ten-minute steps (goal under
# 200 ms), and the night chart of a 2,000-target plan spanning seven days (goal under 150 ms and
# 5 MB of SVG).
add_executable(sky_bench ${CMAKE_CURRENT_LIST_DIR}/sky_bench.cpp)
korvo_module(sky_bench)
target_link_libraries(sky_bench PRIVATE korvo::planner_sky korvo::planner_core korvo::gallet
  benchmark::benchmark)
target_compile_definitions(sky_bench PRIVATE
  GALLET_SHIPPED_DATA="${PROJECT_SOURCE_DIR}/catalog/data/Gallet.dat")
