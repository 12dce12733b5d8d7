# A check of the test registration: builds the fixture project in suites/ (two GoogleTest
# programs registered the way the project's own are) and runs its CTest tests. Every kind of
# suite must become a test of a name unique across the programs, running exactly its cases; the
# run must fail, naming the typed case's suite that fails and the suite that hangs (stopped by
# its timeout), and nothing else.
#
# Inputs: SOURCE_DIR (the repository), BINARY_DIR (a build folder of the fixture's own), GENERATOR,
# MAKE_PROGRAM, CXX_COMPILER, LAUNCHER (may be empty). Run with cmake -P.
set(fixture "${SOURCE_DIR}/tests/cmake/suites")
cmake_path(GET CMAKE_COMMAND PARENT_PATH cmake_bin)
set(ctest "${cmake_bin}/ctest")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(result "${result}" PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
endfunction()

function(fail message)
  message(FATAL_ERROR "${message}\n${output}")
endfunction()

if(NOT EXISTS "${BINARY_DIR}/CMakeCache.txt")
  run("${CMAKE_COMMAND}" -S "${fixture}" -B "${BINARY_DIR}" -G "${GENERATOR}"
    "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}" "-DCMAKE_BUILD_TYPE=Debug" "-DZALTRO_SOURCE_DIR=${SOURCE_DIR}")
  if(NOT result EQUAL 0)
    fail("The fixture project did not configure:")
  endif()
endif()
run("${CMAKE_COMMAND}" --build "${BINARY_DIR}" --parallel 2)
if(NOT result EQUAL 0)
  fail("The fixture project did not build:")
endif()

# Every suite is a test, under a name of its own.
run("${ctest}" --test-dir "${BINARY_DIR}" -N)
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" listed "${output}")
list(TRANSFORM listed REPLACE "^Test +#[0-9]+: " "")
list(SORT listed)
set(expected Hangs Numbers/TypeParameterised/0 Numbers/TypeParameterised/1 OnlyInTwo Plain
  Repeated@fixture_one Repeated@fixture_two Small/ValueParameterised Typed/0 Typed/1)
if(NOT listed STREQUAL expected)
  fail("The fixture's tests should be\n  ${expected}\nbut are\n  ${listed}\n")
endif()

# The run fails on the failing typed case and on the hang, and on nothing else.
string(TIMESTAMP started "%s")
run("${ctest}" --test-dir "${BINARY_DIR}" -j 4)
string(TIMESTAMP ended "%s")
if(result EQUAL 0)
  fail("The fixture's run passed although a typed case fails and a suite hangs:")
endif()
string(REGEX MATCHALL "[0-9]+ - [^\n]+ \\([A-Za-z ]+\\)" failed "${output}")
list(TRANSFORM failed REPLACE "^[0-9]+ - " "")
list(SORT failed)
if(NOT failed STREQUAL "Hangs (Timeout);Typed/1 (Failed)")
  fail("The fixture's run should fail on Hangs (Timeout) and Typed/1 (Failed) alone, not on \"${failed}\":")
endif()
math(EXPR seconds "${ended} - ${started}")
if(seconds GREATER 30)
  fail("The hung suite's timeout of 2 s did not end the run soon (${seconds} s):")
endif()

# Each suite's test runs exactly its own cases.
foreach(entry IN ITEMS "Small/ValueParameterised=6" "Numbers/TypeParameterised/1=2" "Repeated@fixture_two=1" "Typed/0=1")
  string(REGEX MATCH "^(.*)=([0-9]+)$" _ "${entry}")
  set(name "${CMAKE_MATCH_1}")
  set(count "${CMAKE_MATCH_2}")
  run("${ctest}" --test-dir "${BINARY_DIR}" -V -R "^${name}$")
  if(NOT result EQUAL 0 OR NOT output MATCHES "\\[  PASSED  \\] ${count} tests?\\.")
    fail("${name} should run its ${count} cases and pass:")
  endif()
endforeach()
