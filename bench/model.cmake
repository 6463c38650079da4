# Mesh preparation on generated quad grids.
add_executable(tarnwick_model_bench
  ${CMAKE_CURRENT_LIST_DIR}/model_prepare_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model_node_tree_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model_grid.cpp)
target_link_libraries(tarnwick_model_bench PRIVATE tarnwick_model benchmark::benchmark)

# Peak memory of one preparation, measured in a process of its own.
add_executable(tarnwick_model_prepare_memory
  ${CMAKE_CURRENT_LIST_DIR}/model_prepare_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model_grid.cpp)
target_link_libraries(tarnwick_model_prepare_memory PRIVATE tarnwick_model)
