# The Windows cross build (preset "windows", toolchain
# cmake/toolchains/mingw-w64-x86_64.cmake): LgVlmDetect.dll and
# QZFORVLMRBK.dll from the same sources as on Linux, over the Windows half of
# platform/ (platform/windows/), and their tests, run under Wine. Nothing else
# of the program is configured: no GTK, WebKit, curl, SQLite or OpenSSL.
#
# The two DLLs land in build/windows/bin/, beside the test programs and the
# test PKCS #11 module's folders.
set(VLM_WINDOWS_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${VLM_WINDOWS_OUTPUT_DIRECTORY})

# Windows 7 is the oldest system the libraries run on; narrow (ANSI) Win32
# calls unless a wide one is named.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)

# The text helpers of common/ the libraries use (digest.cc is OpenSSL's).
add_library(vlm_common STATIC common/hex.cc common/utf.cc common/utf16_bytes.cc)
target_include_directories(vlm_common PUBLIC ${PROJECT_SOURCE_DIR})

add_subdirectory(platform/windows)
add_subdirectory(lgvlmdetect)
add_subdirectory(qzforvlmrbk)

if(VLM_BUILD_TESTS)
  enable_testing()
  # GoogleTest from Debian's sources, built with MinGW and without the
  # project's warning flags.
  get_directory_property(vlm_compile_options COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${vlm_compile_options}")
  include(GoogleTest)
  add_subdirectory(tests/windows)
endif()
