#include "common/hex.h"

#include <gtest/gtest.h>

namespace Zerapet {
namespace {

TEST(HexTest, EncodesLowerCasePairs) {
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(HexEncode(bytes), "000fa5ff");
  EXPECT_EQ(HexEncode(std::string_view("")), "");
}

TEST(HexTest, DecodesUntilTheFirstBadPair) {
  struct Case {
    std::string text;
    std::vector<std::uint8_t> expected;
  };
  const Case cases[] = {
      {"000fA5Ff", {0x00, 0x0f, 0xa5, 0xff}},  // either case
      {"0a1", {0x0a}},                         // a single trailing digit is dropped
      {"0a1g22", {0x0a}},                      // stops at "1g"
      {"zz00", {}},
      {"", {}},
      {"a", {}},
      {"0 12", {}},  // white space is no digit
      {"01 02", {0x01}},
      {"0x01", {}},  // nor is a C prefix
      {"ff\xE4\xB8\xAD", {0xff}},
  };
  for (const Case& c : cases) EXPECT_EQ(HexDecode(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace Zerapet
