// The hosts pattern: a table of the cases the check is defined by, and the
// matcher held against std::regex (the pattern's own ECMAScript form) on
// generated texts and host names.
#include "engine/host_pattern.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace Zerapet::Assistant {
namespace {

using namespace std::string_literals;

std::regex EcmaExpression(std::string_view host) {
  return std::regex(HostPatternEcmaScript(host), std::regex::ECMAScript | std::regex::icase);
}

// The match as std::regex finds it, or -1 when there is none.
std::ptrdiff_t RegexFind(const std::regex& expression, const std::string& text,
                         std::size_t& length) {
  std::smatch match;
  if (!std::regex_search(text, match, expression)) return -1;
  length = static_cast<std::size_t>(match.length(0));
  return match.position(0);
}

std::string RegexReplace(const std::regex& expression, const std::string& text) {
  return std::regex_replace(text, expression, "\n");
}

struct FindCase {
  const char* name;
  std::string text;
  std::string host;
  bool found;
};

class HostPatternCases : public ::testing::TestWithParam<FindCase> {};

TEST_P(HostPatternCases, FindsAsDefined) {
  const FindCase& c = GetParam();
  const HostPattern pattern(c.host);
  ASSERT_TRUE(pattern.valid());
  EXPECT_EQ(pattern.Find(HostsText(c.text)).has_value(), c.found);
  std::size_t length = 0;
  EXPECT_EQ(RegexFind(EcmaExpression(c.host), c.text, length) >= 0, c.found)
      << "std::regex disagrees";
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostPatternCases,
    ::testing::Values(
        FindCase{"AddressAndName", "\n127.0.0.1 bank.example.cn\n", "bank.example.cn", true},
        FindCase{"TabAndTrailingBlanks", "\n1.2.3.4\tbank.cn  \t\n", "bank.cn", true},
        FindCase{"CapitalsInFile", "\n127.0.0.1 BANK.Example.CN\n", "bank.example.cn", true},
        FindCase{"CapitalsInEntry", "\n127.0.0.1 bank.example.cn\n", "BANK.EXAMPLE.cn", true},
        FindCase{"AnotherLabelAppended", "\n127.0.0.1 bank.cn.evil.com\n", "bank.cn", false},
        FindCase{"PrefixLabel", "\n127.0.0.1 ebank.cn\n", "bank.cn", false},
        FindCase{"DotIsEscaped", "\n127.0.0.1 bankxcn\n", "bank.cn", false},
        FindCase{"CommentThenBlank", "\n127.0.0.1 bank.cn #moved \n", "bank.cn", true},
        FindCase{"CommentWithoutBlankAtEnd", "\n127.0.0.1 bank.cn #moved\n", "bank.cn", false},
        FindCase{"CommentedOutLine", "\n# 127.0.0.1 bank.cn\n", "bank.cn", false},
        FindCase{"NameFirstOnLine", "\nbank.cn\n", "bank.cn", false},
        FindCase{"RunFromEarlierLine", "\n127.0.0.1\n  bank.cn\n", "bank.cn", true},
        FindCase{"CrBeforeLf", "\n127.0.0.1 bank.cn\r\n", "bank.cn", true},
        FindCase{"VerticalTabIsSpace", "\n\v1.1.1.1\vbank.cn\v\n", "bank.cn", true},
        FindCase{"NulInLine", "\n127.0.0.1 bank.cn\0\n"s, "bank.cn", false},
        FindCase{"OtherCharsKeepMeaning", "\n127.0.0.1 bank-1.cn\n", "bank-[0-9].cn", true},
        FindCase{"Alternation", "\n1.1.1.1 b.cn\n", "a.cn|b.cn", true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(HostPatternReplace, EachMatchBecomesOneLineFeed) {
  const HostPattern pattern("bank.cn");
  HostsText text("\n1.1.1.1 a.cn\n127.0.0.1 bank.cn\n2.2.2.2 b.cn\n");
  EXPECT_EQ(pattern.ReplaceAll(text), 1u);
  EXPECT_EQ(text.text(), "\n1.1.1.1 a.cn\n2.2.2.2 b.cn\n");
  EXPECT_EQ(text.lowered(), text.text());
}

// The second line's leading LF is taken by the first match, so one pass
// removes only the first of two adjacent lines.
TEST(HostPatternReplace, AdjacentLinesNeedTwoPasses) {
  const HostPattern pattern("bank.cn");
  HostsText text("\n1.1.1.1 bank.cn\n2.2.2.2 BANK.cn\n3.3.3.3 bank.cn\n");
  EXPECT_EQ(pattern.ReplaceAll(text), 2u);
  EXPECT_EQ(text.text(), "\n2.2.2.2 BANK.cn\n");
  EXPECT_EQ(pattern.ReplaceAll(text), 1u);
  EXPECT_EQ(text.text(), "\n");
}

TEST(HostPattern, HostTextsThatMakeNoExpression) {
  for (const char* host : {"bank(.cn", "bank[.cn", "(a)\\1", "a(?=b)", "[]a]", "a\\"}) {
    EXPECT_FALSE(HostPattern(host).valid()) << host;
  }
}

// Lines of megabytes, NULs, lone CRs and bytes that are not UTF-8 are text
// like any other; nothing recurses, so a long run cannot overflow a stack.
TEST(HostPattern, LongLinesAndOddBytes) {
  const HostPattern pattern("bank.cn");
  std::string text = "\n" + std::string(8u << 20, ' ') + "bank.cn\n";
  EXPECT_TRUE(pattern.Find(HostsText(text)).has_value());
  text = "\n\xff\xfe\r\r" + std::string(4u << 20, 'x') +
         "\0\n1.1.1.1 \xc0"
         "bank.cn\n"s;
  EXPECT_FALSE(pattern.Find(HostsText(text)).has_value());
  text += "9.9.9.9 bank.cn\r\n";
  HostsText hosts(text);
  EXPECT_EQ(pattern.ReplaceAll(hosts), 1u);
  EXPECT_EQ(hosts.text().size(), text.size() - std::string_view("9.9.9.9 bank.cn\r\n").size());
}

// Small texts and host names drawn from the characters that matter, each
// held against std::regex: whether there is a match, where, and the text
// after every match is replaced.
TEST(HostPatternDifferential, AgreesWithStdRegex) {
  const std::string text_alphabet = "\n\n\n   \t\v\r#.1.9aAbBcC-x\0\xc0\xe0"s;
  const std::vector<std::string> host_parts = {"a", "b", "c", ".", "-", "A", "1", "x", "\xc0"};
  const std::vector<std::string> meta_hosts = {"a|b",  "a.?b", "(a|b)c", "[ab]c", "a+",
                                               "\\sa", "a\\d", "[^a]b",  "a.*c",  "\\x61"};
  std::mt19937 random(12);
  std::uniform_int_distribution<std::size_t> text_char(0, text_alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> part(0, host_parts.size() - 1);
  std::uniform_int_distribution<int> length(0, 40);
  std::uniform_int_distribution<int> host_length(1, 4);
  int rounds_with_match = 0;
  for (int round = 0; round < 300; ++round) {
    std::string host;
    if (round % 5 == 4) {
      host = meta_hosts[static_cast<std::size_t>(round / 5) % meta_hosts.size()];
    } else {
      for (int i = host_length(random); i > 0; --i) host += host_parts[part(random)];
    }
    const HostPattern pattern(host);
    ASSERT_TRUE(pattern.valid()) << host;
    const std::regex expression = EcmaExpression(host);
    for (int sample = 0; sample < 5; ++sample) {
      // Texts that tend to hold the host after a run, and plain noise.
      std::string text = "\n";
      for (int i = length(random); i > 0; --i) {
        if (random() % 7 == 0) {
          text += (random() % 2 ? "\n1.2 " : "\n ") + host;
        } else {
          text.push_back(text_alphabet[text_char(random)]);
        }
      }
      text += "\n";
      std::size_t regex_length = 0;
      const std::ptrdiff_t regex_at = RegexFind(expression, text, regex_length);
      const auto found = pattern.Find(HostsText(text));
      ASSERT_EQ(found.has_value(), regex_at >= 0) << "host " << host << " text " << text;
      if (found) {
        ++rounds_with_match;
        EXPECT_EQ(static_cast<std::ptrdiff_t>(found->begin), regex_at) << host;
        EXPECT_EQ(found->end - found->begin, regex_length) << host;
      }
      HostsText replaced(text);
      pattern.ReplaceAll(replaced);
      ASSERT_EQ(replaced.text(), RegexReplace(expression, text)) << "host " << host;
    }
  }
  // The generated texts hold matches often enough to test the replacement.
  EXPECT_GT(rounds_with_match, 300);
}

}  // namespace
}  // namespace Zerapet::Assistant
