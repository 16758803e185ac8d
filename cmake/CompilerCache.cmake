# Compiles through ccache when it is installed. The cache lives outside the
# clone (ccache's own default, ~/.cache/ccache, or $CCACHE_DIR) and is shared
# by every preset and every clone: paths under the source folder are hashed
# relative to it and the working directory is left out of the hash, so a
# fresh clone in another folder hits what an earlier clone compiled.
if(NOT VLM_USE_CCACHE)
  return()
endif()
find_program(VLM_CCACHE_PROGRAM ccache)
if(NOT VLM_CCACHE_PROGRAM)
  return()
endif()
set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
             CCACHE_SLOPPINESS=pch_defines,time_macros ${VLM_CCACHE_PROGRAM})
set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
