#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/check_fix_values.h"
#include "engine/version_requirement.h"

namespace Zerapet::Assistant {
namespace {

TEST(ParseDecimal32, ReadsLikeTheCLibrary) {
  const std::vector<std::pair<std::string, std::uint32_t>> cases = {
      {"0", 0},
      {"4", 4},
      {"  \t\n42", 42},
      {"+7", 7},
      {"-1", 0xFFFFFFFFu},
      {"-2", 0xFFFFFFFEu},
      {"12abc", 12},
      {"1 2", 1},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"+-3", 0},
      {"- 3", 0},
      {"0x10", 0},
      {"4294967295", 0xFFFFFFFFu},
      {"4294967296", 0},  // wraps modulo 2^32
      {"99999999999999999999999", 0xF67FFFFFu},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(ParseDecimal32(text), value) << '"' << text << '"';
  }
}

struct ParseCase {
  std::string text;
  VersionComparison comparison;
  std::uint32_t high;
  std::uint32_t low;
};

TEST(ParseVersionRequirement, ReadsComparisonAndFourParts) {
  using enum VersionComparison;
  const std::vector<ParseCase> cases = {
      {"1.2.3.4", kEqual, 0x00010002, 0x00030004},
      {"1.2", kEqual, 0x00010002, 0},
      {"7", kEqual, 0x00070000, 0},
      {"<2", kLess, 0x00020000, 0},
      {"<=2.1", kLessOrEqual, 0x00020001, 0},
      {"=3", kEqual, 0x00030000, 0},
      {">1.0.0.1", kGreater, 0x00010000, 0x00000001},
      {">=1.2", kGreaterOrEqual, 0x00010002, 0},
      {"=>1.2", kEqual, 0x00010002, 0},      // "=" decides, ">" is skipped
      {"v1.2", kEqual, 0x00010002, 0},       // unknown character: equal
      {"> = 1.2", kGreater, 0x00010002, 0},  // only the next character counts
      {">=", kGreaterOrEqual, 0, 0},         // no digit: 0.0.0.0
      {"", kEqual, 0, 0},
      {"abc", kEqual, 0, 0},
      {"1.2.3.4.5", kEqual, 0x00010002, 0x00030004},        // a fifth part is ignored
      {"65536.65537.1.2", kEqual, 0x00000001, 0x00010002},  // parts cut to 16 bits
      {"1.-1", kEqual, 0x0001FFFF, 0},
      {"1.2b.3", kEqual, 0x00010002, 0x00030000},
      {"1..3", kEqual, 0x00010000, 0x00030000},
      {"1. 5", kEqual, 0x00010005, 0},
      {"<-1", kLess, 0x00010000, 0},  // up to the first digit is skipped, sign too
      {"65535.65535.65535.65535", kEqual, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const ParseCase& parse_case : cases) {
    SCOPED_TRACE('"' + parse_case.text + '"');
    const VersionRequirement requirement = ParseVersionRequirement(parse_case.text);
    EXPECT_EQ(requirement.comparison, parse_case.comparison);
    EXPECT_EQ(requirement.version.high, parse_case.high);
    EXPECT_EQ(requirement.version.low, parse_case.low);
  }
}

struct CompareCase {
  std::string requirement;
  FileVersionNumber actual;
  bool passes;
};

constexpr FileVersionNumber Version(std::uint16_t a, std::uint16_t b, std::uint16_t c,
                                    std::uint16_t d) {
  return {static_cast<std::uint32_t>(a) << 16 | b, static_cast<std::uint32_t>(c) << 16 | d};
}

TEST(CompareVersionRequirement, ComparesHighThenLowHalvesUnsigned) {
  const std::vector<CompareCase> cases = {
      {">=1.2", Version(1, 2, 0, 0), true},
      {">=1.2", Version(1, 1, 9, 9), false},
      {">=1.2", Version(2, 0, 0, 0), true},
      {"1.2.0.0", Version(1, 2, 0, 1), false},
      {"1.2.0.0", Version(1, 2, 0, 0), true},
      {"=1.2", Version(1, 2, 0, 0), true},
      {"<2", Version(1, 9, 0, 0), true},
      {"<2", Version(2, 0, 0, 0), false},
      {"<=2", Version(2, 0, 0, 0), true},
      {"<=2", Version(2, 0, 0, 1), false},
      {">1.0", Version(1, 0, 0, 0), false},
      {">1.0", Version(1, 0, 0, 1), true},
      {">1.1", Version(1, 0, 65535, 65535), false},      // high half decides first
      {">=1.0.0.40000", Version(1, 0, 0, 65535), true},  // unsigned halves
      {">=1.0.40000", Version(1, 0, 65535, 0), true},
      {"<65535.0", Version(32768, 0, 0, 0), true},
      {"", Version(0, 0, 0, 0), true},  // equal to 0.0.0.0
      {"x", Version(0, 0, 0, 1), false},
  };
  for (const CompareCase& compare_case : cases) {
    EXPECT_EQ(CompareVersionRequirement(compare_case.actual, compare_case.requirement),
              compare_case.passes)
        << '"' << compare_case.requirement << "\" against " << (compare_case.actual.high >> 16)
        << '.' << (compare_case.actual.high & 0xFFFF) << '.' << (compare_case.actual.low >> 16)
        << '.' << (compare_case.actual.low & 0xFFFF);
  }
}

}  // namespace
}  // namespace Zerapet::Assistant
