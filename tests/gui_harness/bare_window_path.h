// Where the bare reference window was built (set by CTest in $VLM_BARE_WINDOW).
#pragma once

#include <cstdlib>
#include <string>

namespace Zerapet::Testing {

inline std::string BareWindowPath() {
  const char* path = std::getenv("VLM_BARE_WINDOW");
  return path != nullptr ? path : "vlm_bare_window";
}

}  // namespace Zerapet::Testing
