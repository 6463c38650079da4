# The host layer's scene evaluation on a large skinned mesh, as the deformer reader walks it.
if(TARGET tarnwick_host)
  add_executable(tarnwick_host_bench ${CMAKE_CURRENT_LIST_DIR}/host_scene_bench.cpp)
  target_link_libraries(tarnwick_host_bench PRIVATE tarnwick_host benchmark::benchmark)
endif()
