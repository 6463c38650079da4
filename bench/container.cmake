# Packing a written document into a .glb, and Draco encoding of the same mesh.
add_executable(tarnwick_container_bench ${CMAKE_CURRENT_LIST_DIR}/container_bench.cpp)
target_include_directories(tarnwick_container_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tarnwick_container_bench PRIVATE tarnwick_gltf draco::draco benchmark::benchmark)
