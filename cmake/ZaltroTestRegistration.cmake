# Read by CTest while it lists the tests, after the suites file of every test program (see
# ZaltroTestSuites.cmake): makes one CTest test per GoogleTest suite.
#
# Names are unique across programs: a suite keeps its own name ("Suite", "Prefix/Suite",
# "Typed/0") unless a suite of that name is in more than one program; then each of them is named
# "Suite@program". Every test has a timeout, so a suite that hangs fails on its own, by name:
# zaltro_test_timeout seconds, or the seconds zaltro_slow_test_timeouts gives the suite
# ("Suite=seconds;..."); those suites also carry the label "slow" and a cost of their timeout, so
# that a run with no measured costs yet (a fresh clone) starts them first instead of ending on one.
#
# A filter that selects no case would pass silently, so a run of no tests fails.

cmake_policy(VERSION 3.25)

set(zaltro_seen_suites "")
set(zaltro_repeated_suites "")
foreach(program IN LISTS zaltro_test_programs)
  foreach(suite IN LISTS zaltro_test_suites_${program})
    if(suite IN_LIST zaltro_seen_suites)
      list(APPEND zaltro_repeated_suites "${suite}")
    endif()
    list(APPEND zaltro_seen_suites "${suite}")
  endforeach()
endforeach()

foreach(program IN LISTS zaltro_test_programs)
  foreach(suite IN LISTS zaltro_test_suites_${program})
    set(zaltro_name "${suite}")
    if(suite IN_LIST zaltro_repeated_suites)
      set(zaltro_name "${suite}@${program}")
    endif()

    set(zaltro_timeout ${zaltro_test_timeout})
    set(zaltro_labels "")
    foreach(zaltro_entry IN LISTS zaltro_slow_test_timeouts)
      if(zaltro_entry MATCHES "^(.+)=([0-9]+)$" AND (CMAKE_MATCH_1 STREQUAL suite OR CMAKE_MATCH_1 STREQUAL zaltro_name))
        set(zaltro_timeout ${CMAKE_MATCH_2})
        set(zaltro_labels slow)
      endif()
    endforeach()

    add_test("${zaltro_name}" "${zaltro_test_executable_${program}}" "--gtest_filter=${suite}.*")
    set_tests_properties("${zaltro_name}" PROPERTIES
      WORKING_DIRECTORY "${zaltro_test_working_dir_${program}}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZALTRO_SOURCE_DIR=${zaltro_test_source_dir_${program}}"
      TIMEOUT ${zaltro_timeout}
      FAIL_REGULAR_EXPRESSION "\\[==========\\] Running 0 tests")
    if(zaltro_labels)
      set_tests_properties("${zaltro_name}" PROPERTIES LABELS "${zaltro_labels}" COST ${zaltro_timeout})
    endif()
  endforeach()
endforeach()
