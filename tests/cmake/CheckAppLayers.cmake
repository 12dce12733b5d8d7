# A check of the AppLayers check: it passes on a tree that keeps the floors of app/ in every
# include form, and on a tree with one fault per form it fails naming each of them.
#
# Input: SOURCE_DIR (the repository). Run with cmake -P.
set(fixtures "${SOURCE_DIR}/tests/cmake/layers")
set(check "${SOURCE_DIR}/cmake/ZaltroAppLayers.cmake")

execute_process(COMMAND "${CMAKE_COMMAND}" -D "SOURCE_DIR=${fixtures}/good" -P "${check}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The layer check refused a tree that keeps the floors:\n${output}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -D "SOURCE_DIR=${fixtures}/bad" -P "${check}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "The layer check passed a tree that breaks the floors:\n${output}")
endif()
set(expected
  "app/editor/Canvas.h: #include <app/shell/Window.h>"
  "app/editor/sub/Outline.cpp: #include \"../../shell/Window.h\""
  "app/timeline/Track.cpp: #include \"../inspector/Sheet.h\""
  "app/ui/Button.cpp: #  include   \"app/editor/Canvas.h\"  // trailing comment"
  "app/ui/Alert.cpp: #include<app/timeline/Track.h>"
  "app/snippetview/View.cpp: #include \"app/ui/Button.h\""
  "app/plugins/Plugin.cpp: app/plugins/ has no floor")
set(missing "")
foreach(line IN LISTS expected)
  string(FIND "${output}" "${line}" at)
  if(at EQUAL -1)
    string(APPEND missing "  ${line}\n")
  endif()
endforeach()
string(REGEX MATCHALL "\n[ ]+app/[^\n]*" named "${output}")
list(LENGTH named named_count)
list(LENGTH expected expected_count)
if(missing OR NOT named_count EQUAL expected_count)
  message(FATAL_ERROR "The layer check should name exactly these faults:\n${missing}It said:\n${output}")
endif()
