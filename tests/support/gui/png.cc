/*
 * Reads a picture's size from fixed offsets at the start of a PNG, without decoding pixels or
 * verifying checksums, so data cut off after the header still gives a size.
 */
#include "tests/support/gui/png.h"

#include <cstdint>

namespace Zerapet::Testing {
namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::size_t kIhdrLength = 13;
// Signature, chunk length (4), chunk type (4), width (4), height (4).
constexpr std::size_t kMinimumSize = 8 + 4 + 4 + kIhdrLength;

// The caller ensures that four bytes exist at `offset`. The cast stops bytes from 0x80 up from
// sign-extending; 00 00 01 2C gives 300.
std::uint32_t ReadBigEndian32(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  }
  return value;
}

}  // namespace

std::optional<PngSize> ReadPngSize(std::string_view bytes) {
  // The length test comes first because the fixed offsets below rely on it.
  if (bytes.size() < kMinimumSize || bytes.substr(0, 8) != kSignature) return std::nullopt;
  if (ReadBigEndian32(bytes, 8) != kIhdrLength || bytes.substr(12, 4) != "IHDR") {
    return std::nullopt;
  }
  const std::uint32_t width = ReadBigEndian32(bytes, 16);
  const std::uint32_t height = ReadBigEndian32(bytes, 20);
  // PNG limits both to 2^31 - 1 and forbids zero.
  if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu) {
    return std::nullopt;
  }
  return PngSize{static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace Zerapet::Testing
