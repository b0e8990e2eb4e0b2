# Gallet: pattern search over a generated catalog of 1,000,000 records, name lookups, and
# grep -c -i over the same names for comparison; catastrophically backtracking patterns over the
# shipped catalog.
add_executable(gallet_bench ${CMAKE_CURRENT_LIST_DIR}/gallet_bench.cpp)
korvo_module(gallet_bench)
target_link_libraries(gallet_bench PRIVATE korvo::gallet korvo::automation benchmark::benchmark)
target_compile_definitions(gallet_bench PRIVATE
  GALLET_SHIPPED_DATA="${PROJECT_SOURCE_DIR}/catalog/data/Gallet.dat")
