# Defines vlm_bare_window once, wherever it is first needed (the harness tests need it
# also in builds without benchmarks). It always lands in bench/window of the build tree.
if(NOT TARGET vlm_bare_window)
  add_executable(vlm_bare_window ${CMAKE_CURRENT_LIST_DIR}/bare_window.cc)
  target_link_libraries(vlm_bare_window PRIVATE PkgConfig::GTK3 PkgConfig::WEBKIT)
  set_target_properties(vlm_bare_window PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench/window)
endif()
