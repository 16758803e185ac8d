# Cross build of native 64-bit Windows programs and DLLs with MinGW-w64 (the
# -posix compilers, whose libstdc++ has std::thread and std::mutex). Programs
# run on this machine through Wine 8 (64-bit only).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VLM_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VLM_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VLM_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VLM_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VLM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must never answer with the Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${VLM_MINGW_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Only Windows system DLLs beside what is built: the GCC run-time, the C++
# library and the POSIX threads of the -posix compilers (libwinpthread) are
# linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(VLM_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(VLM_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VLM_WINE64})
endif()
