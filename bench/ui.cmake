# The planner program: cold start to the main window shown (a returning user, offscreen) and the
# resident memory it takes to get there.
add_executable(ui_bench ${CMAKE_CURRENT_LIST_DIR}/ui_bench.cpp)
korvo_module(ui_bench)
target_link_libraries(ui_bench PRIVATE benchmark::benchmark)
target_compile_definitions(ui_bench PRIVATE ORRELIN="$<TARGET_FILE:orrelin>")
add_dependencies(ui_bench orrelin)
