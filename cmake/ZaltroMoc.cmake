# Meta-object compiler runs of the targets with AUTOMOC.
#
# AUTOMOC hands moc the target's include folders followed by the compiler's own (the standard
# library's and /usr/include), and moc then reads every standard header the Qt and project headers
# include: over half of a run's time, for output that does not change (moc needs the class
# declarations and Qt's macros, not the standard library's). The launcher below leaves the
# compiler's own folders out; the Qt folders and the project's stay.

# zl_use_moc_launcher(): after every target is made, points each AUTOMOC target at the launcher.
function(zl_use_moc_launcher)
  get_target_property(moc Qt6::moc LOCATION)
  if(NOT moc)
    return()
  endif()
  set(left_out "")
  foreach(folder IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    string(APPEND left_out "    '-I${folder}') continue ;;\n")
  endforeach()
  set(launcher "${CMAKE_BINARY_DIR}/moc-launcher")
  file(CONFIGURE OUTPUT "${launcher}" CONTENT [=[#!/bin/sh
# Generated: runs moc without the compiler's own include folders (see cmake/ZaltroMoc.cmake).
for argument do
  shift
  case "$argument" in
@left_out@  esac
  set -- "$@" "$argument"
done
exec '@moc@' "$@"
]=] @ONLY)
  file(CHMOD "${launcher}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  zl_targets_in(targets "${CMAKE_SOURCE_DIR}")
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${launcher}")
    endif()
  endforeach()
endfunction()

# zl_targets_in(<out-var> <folder>): the targets made in <folder> and the folders below it.
function(zl_targets_in out_var folder)
  get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    zl_targets_in(below "${subfolder}")
    list(APPEND targets ${below})
  endforeach()
  set(${out_var} ${targets} PARENT_SCOPE)
endfunction()
