// Pictures of the test display and their comparison, through ImageMagick.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tests/support/gui/geometry.h"

namespace Zerapet::Testing {

// PNG bytes of `region` of the root window of `display` (what is on the screen there,
// window manager frames included); nothing when capturing fails.
std::optional<std::string> CaptureScreenRegion(const std::string& display,
                                               const ScreenRect& region);

struct PngComparison {
  bool compared = false;       // false: a picture could not be read; see `error`
  bool same_size = false;      // compared pictures of different sizes never match
  long differing_pixels = -1;  // pixels differing beyond the fuzz (ImageMagick's AE metric)
  std::string error;
};

// Compares two PNG pictures pixel by pixel; colours within `fuzz_percent` count as equal.
PngComparison ComparePng(std::string_view first, std::string_view second,
                         double fuzz_percent = 2.0);

// Whether the pictures are the same size and differ in at most `max_differing_pixels`.
bool PngMatches(std::string_view picture, std::string_view reference, long max_differing_pixels,
                double fuzz_percent = 2.0);

}  // namespace Zerapet::Testing
