# The planner's automation object at bus speed: one client adding targets to the real planner
# (started by activation on a private bus, its window shown off screen).
add_executable(automation_bench ${CMAKE_CURRENT_LIST_DIR}/automation_bench.cpp)
korvo_module(automation_bench)
target_link_libraries(automation_bench PRIVATE benchmark::benchmark korvo::automation
  korvo::os_testing)
target_compile_definitions(automation_bench PRIVATE
  KORVO_SERVICE_FILE="${PROJECT_BINARY_DIR}/data/dbus/Orrelin.Planner.service")
add_dependencies(automation_bench orrelin)
