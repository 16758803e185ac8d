// A rectangle in screen (root window) pixels.
#pragma once

namespace Zerapet::Testing {

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenRect&) const = default;
};

}  // namespace Zerapet::Testing
