# Helpers that keep the per-folder CMake files short: every library, test program and
# benchmark takes all the sources of its folder, so adding a file needs no CMake edit.

set(ZALTRO_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")

# Unity builds: the sources of a target are compiled in batches, one translation unit per batch,
# so the Qt, standard and GoogleTest headers are parsed once per batch instead of once per file.
# The batch files include the sources by their path in the source tree (not an absolute path),
# so that the compiler cache gives the same result for any clone of the repository.
option(ZALTRO_UNITY "Compile sources in batches (unity build)" ON)
set(ZALTRO_UNITY_BATCH 12 CACHE STRING "Sources per batch of a unity build")
if(ZALTRO_UNITY)
  # An included source counts as a header to GCC, which then warns about every class that uses a
  # type of the source's anonymous namespace; in a batch that is by design.
  add_compile_options(-Wno-subobject-linkage)
endif()

# zl_unity_sources(<out-var> <target> <sources...>): the sources to compile for <target>; with
# unity builds on, the .cpp files are replaced by batch files written into the build folder.
function(zl_unity_sources out_var target)
  set(sources ${ARGN})
  if(NOT ZALTRO_UNITY)
    set(${out_var} ${sources} PARENT_SCOPE)
    return()
  endif()
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  set(rest ${sources})
  list(FILTER rest EXCLUDE REGEX "\\.cpp$")
  # A source with definitions of its own is compiled on its own, where they apply.
  foreach(source IN LISTS compiled)
    get_source_file_property(definitions "${source}" COMPILE_DEFINITIONS)
    if(definitions)
      list(REMOVE_ITEM compiled "${source}")
      list(APPEND rest "${source}")
    endif()
  endforeach()
  set(batches)
  set(batch_text "")
  set(in_batch 0)
  set(index 0)
  foreach(source IN LISTS compiled)
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${source}")
    string(APPEND batch_text "#include \"${relative}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL ZALTRO_UNITY_BATCH)
      zl_write_unity_batch(batch "${target}" ${index} "${batch_text}")
      list(APPEND batches "${batch}")
      math(EXPR index "${index} + 1")
      set(batch_text "")
      set(in_batch 0)
    endif()
  endforeach()
  if(in_batch GREATER 0)
    zl_write_unity_batch(batch "${target}" ${index} "${batch_text}")
    list(APPEND batches "${batch}")
  endif()
  set(${out_var} ${batches} ${rest} PARENT_SCOPE)
endfunction()

# Writes one batch file; its time stamp changes only when its list of sources does.
function(zl_write_unity_batch out_var target index text)
  set(path "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp")
  file(CONFIGURE OUTPUT "${path}" CONTENT "// Generated: one batch of ${target}'s sources.\n${text}" @ONLY)
  set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

# zl_add_library(<target> <folder> [DEPS <targets...>] [EXCLUDE <regex>])
function(zl_add_library target folder)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS" ${ARGN})
  # Headers stay in the list so that automoc sees header-only Q_OBJECT classes.
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${folder}/*.cpp" "${folder}/*.h")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(NOT compiled)
    # A folder that has no code yet still gives a target others can link to.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  zl_unity_sources(sources ${target} ${sources})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# zl_add_test_program(<target> <folder> [DEPS <targets...>] [SUPPORT <support library>])
# One program per library; each GoogleTest suite becomes a CTest test.
function(zl_add_test_program target folder)
  cmake_parse_arguments(ARG "" "SUPPORT" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  # Headers are listed so that automoc finds Q_OBJECT classes the batches do not name.
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${folder}/*.h")
  list(APPEND sources ${headers})
  if(NOT ARG_SUPPORT)
    set(ARG_SUPPORT zaltro_test_support)
  endif()
  zl_unity_sources(sources ${target} ${sources})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_SUPPORT} ${ARG_DEPS})
  zl_compile_unoptimized_in_debug(${target})
  zl_add_test_suites(${target})
endfunction()

# zl_add_test_suites(<test program>): once the program is built, its GoogleTest suites are listed
# for zl_register_test_suites.
function(zl_add_test_suites target)
  get_property(registered DIRECTORY PROPERTY ZALTRO_TEST_SUITES_REGISTERED)
  if(registered)
    message(FATAL_ERROR "${target}: zl_register_test_suites was called before it, so its suites would not run")
  endif()
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
      -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
      -D "TEST_PROGRAM=${target}"
      -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
      -D "SOURCE_DIR=${CMAKE_SOURCE_DIR}"
      -D "CTEST_FILE=${suites_file}"
      -P "${ZALTRO_CMAKE_DIR}/ZaltroTestSuites.cmake"
    VERBATIM)
  file(WRITE "${include_file}"
    "if(EXISTS [=[${suites_file}]=])\n"
    "  include([=[${suites_file}]=])\n"
    "else()\n"
    "  add_test([=[${target}_NOT_BUILT]=] [=[${target}_NOT_BUILT]=])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# zl_register_test_suites(TIMEOUT <seconds> [SLOW <suite>=<seconds>...]): called once, after
# every zl_add_test_program of the folder; makes a CTest test of each suite of those programs
# (see ZaltroTestRegistration.cmake) with the given timeout, or the suite's own for slow suites.
function(zl_register_test_suites)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SLOW" ${ARGN})
  if(NOT ARG_TIMEOUT)
    message(FATAL_ERROR "zl_register_test_suites needs a TIMEOUT")
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/register_suites.cmake")
  file(WRITE "${include_file}"
    "set(zaltro_test_timeout ${ARG_TIMEOUT})\n"
    "set(zaltro_slow_test_timeouts [=[${ARG_SLOW}]=])\n"
    "include([=[${ZALTRO_CMAKE_DIR}/ZaltroTestRegistration.cmake]=])\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  set_property(DIRECTORY PROPERTY ZALTRO_TEST_SUITES_REGISTERED TRUE)
endfunction()

# zl_add_benchmark(<name> <folder> [DEPS <targets...>])
function(zl_add_benchmark name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(bench_${name} ${sources})
  target_link_libraries(bench_${name} PRIVATE benchmark::benchmark ${ARG_DEPS})
  # No benchmark declares a Q_OBJECT class: skipping moc saves two build steps per program.
  set_target_properties(bench_${name} PROPERTIES AUTOMOC OFF)
  zl_compile_unoptimized_in_debug(bench_${name})
endfunction()

# In a debug build, the code of test programs and benchmarks is compiled without optimisation:
# it runs briefly, and optimising its sanitizer-instrumented test macros took a third of the
# build. The libraries they test keep the build's own level.
# In a sanitizer build their own code carries AddressSanitizer only: the undefined-behaviour
# checks belong to the libraries under test (which keep them), and in test macros they cost a
# quarter of the test programs' compile time.
function(zl_compile_unoptimized_in_debug target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
  if(ZALTRO_SANITIZE)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-fno-sanitize=undefined>)
  endif()
endfunction()
