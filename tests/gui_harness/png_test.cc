/*
 * Builds PNG headers in memory, some of them deliberately damaged, and checks which sizes
 * ReadPngSize takes from them. PngHeader makes the well-formed start of a file, and the case table
 * cuts, prefixes or patches that string. No picture data follows the header, so the reader has to
 * manage with these first bytes alone.
 */
#include "tests/support/gui/png.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace Zerapet::Testing {
namespace {

// A PNG header of the given size: signature and IHDR chunk (CRC not checked here).
std::string PngHeader(unsigned width, unsigned height) {
  std::string bytes("\x89PNG\r\n\x1a\n", 8);
  // The explicit length keeps the zero bytes, at which a plain C string would end. They begin the
  // chunk length 13, written as four bytes before the chunk type.
  bytes += std::string("\0\0\0\x0dIHDR", 8);
  for (unsigned value : {width, height}) {
    // Highest byte first: 830 is 0x33E and becomes 00 00 03 3E.
    for (int shift = 24; shift >= 0; shift -= 8) {
      bytes += static_cast<char>((value >> shift) & 0xffu);
    }
  }
  // Eight bits per channel, RGB colour, then zeros for compression, filter and interlacing. The
  // header is now 29 bytes long.
  bytes += std::string("\x08\x02\0\0\0", 5);
  return bytes;
}

// The size is compared only when valid is true; refused headers carry 0 and 0.
struct PngCase {
  const char* name;
  std::string bytes;
  bool valid;
  int width;
  int height;
};

// Test names stand for the cases in gtest's messages.
void PrintTo(const PngCase& c, std::ostream* out) { *out << c.name; }

class ReadPngSizeTest : public ::testing::TestWithParam<PngCase> {};

TEST_P(ReadPngSizeTest, ReadsTheHeader) {
  const PngCase& c = GetParam();
  const auto size = ReadPngSize(c.bytes);
  ASSERT_EQ(size.has_value(), c.valid);
  if (c.valid) {
    EXPECT_EQ(size->width, c.width);
    EXPECT_EQ(size->height, c.height);
  }
}

// The largest size PNG allows is 0x7fffffff, so that value passes and 0x80000000 does not. Cutting
// at 20 bytes leaves the width complete but removes the height.
INSTANTIATE_TEST_SUITE_P(
    Headers, ReadPngSizeTest,
    ::testing::Values(PngCase{"WindowSize", PngHeader(830, 565), true, 830, 565},
                      PngCase{"Large", PngHeader(0x7fffffff, 1), true, 0x7fffffff, 1},
                      PngCase{"Truncated", PngHeader(830, 565).substr(0, 20), false, 0, 0},
                      PngCase{"Empty", "", false, 0, 0},
                      PngCase{"ZeroWidth", PngHeader(0, 565), false, 0, 0},
                      PngCase{"WidthBeyondLimit", PngHeader(0x80000000u, 5), false, 0, 0},
                      PngCase{"WrongSignature", "GIF89a" + PngHeader(1, 1), false, 0, 0},
                      PngCase{"OtherFirstChunk",
                              [] {
                                std::string b = PngHeader(1, 1);
                                // The chunk type starts at byte 12, after the 8 signature bytes
                                // and the 4 length bytes.
                                b.replace(12, 4, "IDAT");
                                return b;
                              }(),
                              false, 0, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace Zerapet::Testing
