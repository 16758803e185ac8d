// Reading the size of a PNG image from its header.
#pragma once

#include <optional>
#include <string_view>

namespace Zerapet::Testing {

struct PngSize {
  int width = 0;
  int height = 0;
};

// The width and height of a PNG image; nothing when the bytes do not start as a PNG does
// (signature followed by the IHDR chunk).
std::optional<PngSize> ReadPngSize(std::string_view bytes);

}  // namespace Zerapet::Testing
