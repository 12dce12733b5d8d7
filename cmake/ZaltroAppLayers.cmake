# The floors of app/, each including only the floors below it (and its own folder):
#   snippetview  the web view module, built on its own against Qt alone
#   ui           what every pane uses; it loads the snippet view module
#   editor, timeline, inspector   the panes
#   shell        builds the windows
#   app/ itself  the entry point
# Every folder of app/ must have a floor. Includes are read in every form the compiler takes:
# "app/...", <app/...> and paths relative to the including file's folder ("../shell/...").
# Fails, naming each file and include, when a file includes a floor that is not below its own.
#
# Input: SOURCE_DIR (the repository). Run with cmake -P; the test suite runs it as AppLayers.
cmake_minimum_required(VERSION 3.25)

set(floor_of_snippetview 1)
set(floor_of_ui 2)
set(floor_of_editor 3)
set(floor_of_timeline 3)
set(floor_of_inspector 3)
set(floor_of_shell 4)
set(floor_of_. 5)

set(app "${SOURCE_DIR}/app")
set(violations "")

# The folder of app/ that `path` (absolute, normalised) lies in: "." for app/ itself, "" outside app/.
function(app_folder_of path out_var)
  cmake_path(IS_PREFIX app "${path}" NORMALIZE inside)
  if(NOT inside)
    set(${out_var} "" PARENT_SCOPE)
    return()
  endif()
  file(RELATIVE_PATH relative "${app}" "${path}")
  if(relative MATCHES "^([^/]+)/")
    set(${out_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out_var} "." PARENT_SCOPE)
  endif()
endfunction()

# The file an include names, as the compiler finds it: a quoted name next to the including file
# first (always when it starts with ./ or ../), otherwise under the repository.
function(resolve_include source delimiter name out_var)
  cmake_path(GET source PARENT_PATH folder)
  cmake_path(ABSOLUTE_PATH name BASE_DIRECTORY "${folder}" NORMALIZE OUTPUT_VARIABLE beside)
  cmake_path(ABSOLUTE_PATH name BASE_DIRECTORY "${SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE under_root)
  if(delimiter STREQUAL "\"" AND (name MATCHES "^\\.\\.?/" OR EXISTS "${beside}"))
    set(${out_var} "${beside}" PARENT_SCOPE)
  else()
    set(${out_var} "${under_root}" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources "${app}/*.h" "${app}/*.hpp" "${app}/*.cpp" "${app}/*.cc" "${app}/*.inl")
list(SORT sources)
foreach(source IN LISTS sources)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
  app_folder_of("${source}" folder)
  if(NOT DEFINED floor_of_${folder})
    string(APPEND violations "  ${relative}: app/${folder}/ has no floor\n")
    continue()
  endif()
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(include IN LISTS includes)
    if(NOT include MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])[ \t]*([^>\"]*[^>\" \t])[ \t]*[>\"]")
      continue()
    endif()
    resolve_include("${source}" "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" target)
    app_folder_of("${target}" target_folder)
    if(target_folder STREQUAL "" OR target_folder STREQUAL folder)
      continue()
    endif()
    if(NOT DEFINED floor_of_${target_folder} OR NOT floor_of_${target_folder} LESS floor_of_${folder})
      string(STRIP "${include}" include)
      string(APPEND violations "  ${relative}: ${include}\n")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes against the floors of app/ "
    "(snippetview < ui < editor, timeline, inspector < shell < app/):\n${violations}")
endif()
