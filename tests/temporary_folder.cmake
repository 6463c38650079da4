# The suite's temporary folder: STEP=prepare makes it empty, STEP=check fails, naming what is
# there, when a test left anything in it (unless TARNWICK_KEEP_TEST_FILES asks to keep files).
if(STEP STREQUAL "prepare")
  file(REMOVE_RECURSE "${FOLDER}")
  file(MAKE_DIRECTORY "${FOLDER}")
  return()
endif()

file(GLOB left LIST_DIRECTORIES true RELATIVE "${FOLDER}" "${FOLDER}/*" "${FOLDER}/.*")
list(REMOVE_ITEM left "." "..")
if(left AND NOT DEFINED ENV{TARNWICK_KEEP_TEST_FILES})
  list(LENGTH left count)
  list(SUBLIST left 0 20 shown)
  string(REPLACE ";" "\n  " shown "${shown}")
  message(FATAL_ERROR "${count} entries left in the tests' temporary folder ${FOLDER}:\n  ${shown}")
endif()
message(STATUS "The tests' temporary folder ${FOLDER} is empty")
