# Every committed fuzz seed and reproducer replayed by CTest in the ordinary builds (g++, and the
# sanitizer build), without libFuzzer: each target's source is linked with a small main that feeds
# it the files of its corpus folder, tests/fuzz/corpus/TARGET/, one by one. Targets and folders are
# found by name (fuzz_TARGET.cpp and corpus/TARGET/), so a new target or seed is replayed as soon
# as it is committed; a corpus folder without its target fails.
set(fuzz_dir ${TARNWICK_SOURCE_DIR}/tests/fuzz)
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${fuzz_dir}/fuzz_*.cpp)
file(GLOB fuzz_corpora LIST_DIRECTORIES true CONFIGURE_DEPENDS ${fuzz_dir}/corpus/*)

set(fuzz_replayed "")
foreach(source ${fuzz_sources})
  get_filename_component(stem ${source} NAME_WE)
  string(REGEX REPLACE "^fuzz_" "" target ${stem})
  if(NOT IS_DIRECTORY ${fuzz_dir}/corpus/${target})
    continue()
  endif()
  add_executable(${stem}_replay ${source} ${fuzz_dir}/seed_replay_main.cpp)
  # The targets take what they need from any of the project's libraries; link them all.
  target_link_libraries(${stem}_replay PRIVATE tarnwick_thirdparty tarnwick_stb draco::draco)
  tarnwick_link(${stem}_replay PRIVATE tarnwick_maya tarnwick_host tarnwick_gltf tarnwick_texture
                tarnwick_platform tarnwick_model)
  target_include_directories(${stem}_replay PRIVATE ${TARNWICK_SOURCE_DIR} ${TARNWICK_SOURCE_DIR}/tests/support)
  target_compile_definitions(${stem}_replay PRIVATE TARNWICK_FUZZ_DATA_DIR="${fuzz_dir}/data")
  set_target_properties(${stem}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-replay)
  add_test(NAME FuzzSeeds.${target} COMMAND ${stem}_replay ${fuzz_dir}/corpus/${target})
  set_tests_properties(FuzzSeeds.${target} PROPERTIES
    ENVIRONMENT "TMPDIR=${TARNWICK_TEST_TMPDIR}" FIXTURES_REQUIRED tarnwick_test_tmpdir)
  list(APPEND fuzz_replayed ${target})
endforeach()

foreach(corpus ${fuzz_corpora})
  get_filename_component(target ${corpus} NAME)
  if(IS_DIRECTORY ${corpus} AND NOT target IN_LIST fuzz_replayed)
    # Fails, with the line saying why.
    add_test(NAME FuzzSeeds.${target}
             COMMAND ${CMAKE_COMMAND} -E echo "tests/fuzz/corpus/${target}/ has no target tests/fuzz/fuzz_${target}.cpp")
    set_tests_properties(FuzzSeeds.${target} PROPERTIES WILL_FAIL TRUE)
  endif()
endforeach()
