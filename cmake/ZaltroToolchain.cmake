# Compiler cache and linker.

# The compiler cache is shared by every clone of the repository: paths under the source folder
# are hashed relative to it, the build folder is not hashed, and file names in debug information
# leave the source folder out. A fresh clone thus reuses what another clone's build compiled. The cache
# lives in the user's cache folder (ccache's default) with a size cap. It runs in depend mode: a
# miss is looked up by the source, the options and the headers the compiler names (as a hit is),
# so each compile that misses is not first preprocessed a second time just to hash its output.
find_program(CCACHE_PROGRAM ccache)
set(ZALTRO_CCACHE_MAXSIZE "8G" CACHE STRING "Size cap of the compiler cache")
if(CCACHE_PROGRAM)
  set(launcher "${CMAKE_BINARY_DIR}/ccache-launcher")
  file(CONFIGURE OUTPUT "${launcher}" CONTENT [=[#!/bin/sh
# Generated: runs the compiler through ccache with settings that make hits independent of the
# folder the repository was cloned into.
export CCACHE_BASEDIR="@CMAKE_SOURCE_DIR@"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=include_file_mtime,include_file_ctime,time_macros
export CCACHE_DEPEND=1
export CCACHE_MAXSIZE="@ZALTRO_CCACHE_MAXSIZE@"
exec "@CCACHE_PROGRAM@" "$@"
]=] @ONLY)
  file(CHMOD "${launcher}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${launcher}")
endif()
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")

# The test programs are large sanitizer binaries; mold (or lld) links them faster than the default
# linker.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=mold" ZALTRO_LINKER_MOLD)
if(ZALTRO_LINKER_MOLD)
  add_link_options("-fuse-ld=mold")
else()
  check_linker_flag(CXX "-fuse-ld=lld" ZALTRO_LINKER_LLD)
  if(ZALTRO_LINKER_LLD)
    add_link_options("-fuse-ld=lld")
  endif()
endif()
