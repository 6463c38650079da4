# The export of a generated scene, phase by phase (bench/export_scene.sh runs it).
if(TARGET tarnwick_maya)
  add_executable(bench_export ${CMAKE_CURRENT_LIST_DIR}/export_phases.cpp)
  target_link_libraries(bench_export PRIVATE tarnwick_maya benchmark::benchmark)
  target_include_directories(bench_export PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  set_target_properties(bench_export PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()

# The same export stage by stage, with the memory peak after each (bench/compare_with_gltfpack.sh).
if(TARGET tarnwick_maya)
  add_executable(bench_export_stages ${CMAKE_CURRENT_LIST_DIR}/export_stages.cpp)
  target_link_libraries(bench_export_stages PRIVATE tarnwick_maya)
  target_include_directories(bench_export_stages PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  set_target_properties(bench_export_stages PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()

# The export of a scene of many meshes on one thread and on all (bench/side_by_side.sh runs it).
if(TARGET tarnwick_maya)
  add_executable(bench_side_by_side ${CMAKE_CURRENT_LIST_DIR}/side_by_side_export.cpp)
  target_link_libraries(bench_side_by_side PRIVATE tarnwick_maya benchmark::benchmark)
  target_include_directories(bench_side_by_side PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  set_target_properties(bench_side_by_side PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()
