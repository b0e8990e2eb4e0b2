# XML layer: documents whose entities would expand them past the bound are refused quickly, and a
# document with many entity uses loads and validates in linear time.
add_executable(xml_bench ${CMAKE_CURRENT_LIST_DIR}/xml_bench.cpp)
korvo_module(xml_bench)
target_link_libraries(xml_bench PRIVATE korvo::xml benchmark::benchmark)
