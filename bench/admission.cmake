# The plan core: n targets through AddObservation ("after previous", timing on) and then the
# plan writer, for n from 1,000 to 100,000.
add_executable(admission_bench ${CMAKE_CURRENT_LIST_DIR}/admission_bench.cpp)
korvo_module(admission_bench)
target_link_libraries(admission_bench PRIVATE korvo::planner_files korvo::planner_core
  benchmark::benchmark)
