#include "platform/pe_image_writer.h"

#include <gtest/gtest.h>

#include <ostream>

namespace Zerapet::Platform {
namespace {

struct VersionTextCase {
  std::string_view text;
  bool valid;
  std::uint32_t ms;
  std::uint32_t ls;
};

void PrintTo(const VersionTextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseFourPartVersionTest : public testing::TestWithParam<VersionTextCase> {};

TEST_P(ParseFourPartVersionTest, ReadsOnlyFourNumbersUpTo65535) {
  const auto& c = GetParam();
  std::uint32_t ms = 7;
  std::uint32_t ls = 7;
  EXPECT_EQ(ParseFourPartVersion(c.text, ms, ls), c.valid);
  if (c.valid) {
    EXPECT_EQ(ms, c.ms);
    EXPECT_EQ(ls, c.ls);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseFourPartVersionTest,
    testing::Values(VersionTextCase{"6.1.7601.17514", true, 0x00060001, 0x1DB1446A},
                    VersionTextCase{"0.0.0.0", true, 0, 0},
                    VersionTextCase{"65535.65535.65535.65535", true, 0xFFFFFFFF, 0xFFFFFFFF},
                    VersionTextCase{"65536.0.0.0", false, 0, 0},
                    VersionTextCase{"6.1.7601", false, 0, 0},
                    VersionTextCase{"6.1.7601.17514.1", false, 0, 0},
                    VersionTextCase{"6.1..17514", false, 0, 0},
                    VersionTextCase{"6.1.7601.17514 ", false, 0, 0},
                    VersionTextCase{"-6.1.7601.1", false, 0, 0}, VersionTextCase{"", false, 0, 0}));

std::uint32_t U32At(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[offset + i])) << (8 * i);
  }
  return value;
}

TEST(PeImageWriterTest, WritesHeadersOfTheChosenKind) {
  for (const bool plus : {false, true}) {
    PeImageOptions options;
    options.pe32_plus = plus;
    options.versions.push_back({});
    const std::string image = BuildPeImage(options);
    ASSERT_GE(image.size(), 0x400u);
    EXPECT_EQ(image.size() % 0x200, 0u);
    EXPECT_EQ(image.substr(0, 2), "MZ");
    const std::uint32_t pe = U32At(image, 0x3C);
    EXPECT_EQ(image.substr(pe, 4), std::string("PE\0\0", 4));
    EXPECT_EQ(U32At(image, pe + 4) & 0xFFFF, plus ? 0x8664u : 0x14Cu);
    EXPECT_EQ(U32At(image, pe + 24) & 0xFFFF, plus ? 0x20Bu : 0x10Bu);
    // The section alignment sits at the same place in both kinds.
    EXPECT_EQ(U32At(image, pe + 24 + 32), 0x1000u);
    EXPECT_EQ(U32At(image, pe + 24 + (plus ? 108 : 92)), 16u);
  }
}

}  // namespace
}  // namespace Zerapet::Platform
