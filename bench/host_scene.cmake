# The host layer's scene evaluation on a large skinned mesh, as the deformer reader walks it.
if(TARGET tarnwick_host)
  add_executable(tarnwick_host_bench ${CMAKE_CURRENT_LIST_DIR}/host_scene_bench.cpp)
  target_link_libraries(tarnwick_host_bench PRIVATE tarnwick_host benchmark::benchmark)
endif()

# Loading a scene file into the host scene: time, memory peak and the time to free it.
if(TARGET tarnwick_host)
  add_executable(bench_scene_file_load ${CMAKE_CURRENT_LIST_DIR}/host_scene_file_load.cpp)
  target_link_libraries(bench_scene_file_load PRIVATE tarnwick_host)
  target_include_directories(bench_scene_file_load PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  set_target_properties(bench_scene_file_load PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()
