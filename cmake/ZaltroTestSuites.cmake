# Run after a test program is built: lists its GoogleTest suites and writes one CTest test per
# suite (all of the suite's cases in one process) to CTEST_FILE. Starting a sanitizer-built
# program costs about a second, so a process per case would spend most of the test run starting.
#
# Inputs: TEST_EXECUTABLE, TEST_WORKING_DIR, SOURCE_DIR (the tests read fixtures there), CTEST_FILE.
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Could not list the tests of ${TEST_EXECUTABLE} (${result}):\n${listing}")
endif()

# Suite lines end with "." and start at the first column; case lines are indented.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    string(APPEND script
      "add_test([=[${suite}]=] [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${suite}.*]=])\n"
      "set_tests_properties([=[${suite}]=] PROPERTIES WORKING_DIRECTORY [=[${TEST_WORKING_DIR}]=] "
      "ENVIRONMENT [=[QT_QPA_PLATFORM=offscreen;ZALTRO_SOURCE_DIR=${SOURCE_DIR}]=])\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
