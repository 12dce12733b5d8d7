# Helpers that keep the per-folder CMake files short: every library, test program and
# benchmark takes all the sources of its folder, so adding a file needs no CMake edit.

set(ZALTRO_PCH_HEADER "${CMAKE_SOURCE_DIR}/cmake/zaltro_pch.h")
set(ZALTRO_TEST_PCH_HEADER "${CMAKE_SOURCE_DIR}/cmake/zaltro_test_pch.h")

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
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  target_precompile_headers(${target} PRIVATE "${ZALTRO_PCH_HEADER}")
endfunction()

# zl_add_test_program(<target> <folder> [DEPS <targets...>] [SUPPORT <support library>])
# One program per library; each GoogleTest case becomes its own CTest test.
function(zl_add_test_program target folder)
  cmake_parse_arguments(ARG "" "SUPPORT" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_SUPPORT)
    set(ARG_SUPPORT zaltro_test_support)
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_SUPPORT} ${ARG_DEPS})
  target_precompile_headers(${target} PRIVATE "${ZALTRO_TEST_PCH_HEADER}")
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen\\;ZALTRO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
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
endfunction()
