# Texture copying, conversion and preview shrinking on generated images.
add_executable(tarnwick_texture_bench ${CMAKE_CURRENT_LIST_DIR}/texture_conversion_bench.cpp)
target_link_libraries(tarnwick_texture_bench PRIVATE tarnwick_texture tarnwick_platform tarnwick_stb benchmark::benchmark)
