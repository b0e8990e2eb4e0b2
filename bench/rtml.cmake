# Tabbrin: writing (formatted, checked against the built-in schema) and reading a document of
# 500 requests. `rtml_bench --sample=<file>` writes that document for timing xmllint on it.
add_executable(rtml_bench ${CMAKE_CURRENT_LIST_DIR}/rtml_bench.cpp)
korvo_module(rtml_bench)
target_link_libraries(rtml_bench PRIVATE korvo::rtml benchmark::benchmark)
