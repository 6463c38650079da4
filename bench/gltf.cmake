# The glTF writer on a prepared mesh of one million triangles.
add_executable(tarnwick_gltf_bench ${CMAKE_CURRENT_LIST_DIR}/gltf_write_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gltf_material_bench.cpp)
target_include_directories(tarnwick_gltf_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tarnwick_gltf_bench PRIVATE tarnwick_gltf benchmark::benchmark)

# Peak memory of one write, measured in a process of its own.
add_executable(tarnwick_gltf_write_memory ${CMAKE_CURRENT_LIST_DIR}/gltf_write_memory.cpp)
target_include_directories(tarnwick_gltf_write_memory PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tarnwick_gltf_write_memory PRIVATE tarnwick_gltf)
