# Run after a test program is built: lists its GoogleTest suites and writes them to CTEST_FILE
# as data for the registration file of zl_register_test_suites, which makes one CTest test per
# suite (all of the suite's cases in one process) once every program's suites are known. Starting
# a sanitizer-built program costs about a second, so a process per case would spend most of the
# test run starting.
#
# Suites are listed as "--gtest_list_tests" prints them, starting at the first column and ending
# with "." before an optional comment:
#   Plain.                      Prefix/ValueParameterised.      Typed/0.  # TypeParam = int
# and each becomes the filter "<suite>.*", which selects exactly its cases. A suite whose name or
# any part of it starts with DISABLED_ is left out, as GoogleTest leaves out its cases.
#
# Inputs: TEST_EXECUTABLE, TEST_PROGRAM (the target's name), TEST_WORKING_DIR, SOURCE_DIR (the
# tests read fixtures there), CTEST_FILE.
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Could not list the tests of ${TEST_EXECUTABLE} (${result}):\n${listing}")
endif()

string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([^ #][^ #]*)\\.[ \t]*(#.*)?$")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  if(suite MATCHES "(^|/)DISABLED_")
    continue()
  endif()
  if(suite MATCHES "\\]=\\]|[*?:]")
    message(FATAL_ERROR "The suite name \"${suite}\" of ${TEST_EXECUTABLE} cannot be a CTest test")
  endif()
  string(APPEND suites "  [=[${suite}]=]\n")
endforeach()

file(WRITE "${CTEST_FILE}"
  "# Generated after ${TEST_PROGRAM} was built: its GoogleTest suites.\n"
  "list(APPEND zaltro_test_programs [=[${TEST_PROGRAM}]=])\n"
  "set([=[zaltro_test_executable_${TEST_PROGRAM}]=] [=[${TEST_EXECUTABLE}]=])\n"
  "set([=[zaltro_test_working_dir_${TEST_PROGRAM}]=] [=[${TEST_WORKING_DIR}]=])\n"
  "set([=[zaltro_test_source_dir_${TEST_PROGRAM}]=] [=[${SOURCE_DIR}]=])\n"
  "set([=[zaltro_test_suites_${TEST_PROGRAM}]=]\n${suites})\n")
