# The floors of app/, each including only the floors below it: ui at the bottom, then the panes
# (editor, timeline, inspector), then the shell, which builds the windows. Fails, naming each
# file and include, when a pane includes the shell or ui includes a pane or the shell.
#
# Input: SOURCE_DIR (the repository). Run with cmake -P; the test suite runs it as AppLayers.
set(forbidden_of_ui "shell|editor|timeline|inspector")
set(forbidden_of_editor "shell")
set(forbidden_of_timeline "shell")
set(forbidden_of_inspector "shell")

set(violations "")
foreach(floor IN ITEMS ui editor timeline inspector)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/app/${floor}/*.h" "${SOURCE_DIR}/app/${floor}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"app/(${forbidden_of_${floor}})/")
    foreach(include IN LISTS includes)
      file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
      string(STRIP "${include}" include)
      string(APPEND violations "  ${relative}: ${include}\n")
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes against the floors of app/ (ui < panes < shell):\n${violations}")
endif()
