# Defines vlm_bridge_request once, wherever it is first needed: the window uses it, and the
# fuzz targets (built without the GUI) need it without GTK or WebKit.
if(NOT TARGET vlm_bridge_request)
  add_library(vlm_bridge_request STATIC ${CMAKE_CURRENT_LIST_DIR}/bridge_request.cc)
  target_include_directories(vlm_bridge_request PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(vlm_bridge_request PUBLIC vlm_common nlohmann_json::nlohmann_json)
endif()
