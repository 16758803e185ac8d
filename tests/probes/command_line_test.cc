#include "platform/command_line.h"

#include <gtest/gtest.h>

#include "common/utf.h"

namespace Zerapet::Platform {
namespace {

struct SplitCase {
  std::string line;
  std::vector<std::string> args;
};

class SplitWindowsCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitWindowsCommandLineTest, SplitsAsWindowsDoes) {
  std::vector<std::string> got;
  for (const auto& arg : SplitWindowsCommandLine(Utf8ToUtf16(GetParam().line))) {
    got.push_back(Utf16ToUtf8(arg));
  }
  EXPECT_EQ(got, GetParam().args) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitWindowsCommandLineTest,
    testing::Values(
        SplitCase{"", {}}, SplitCase{"a.exe", {"a.exe"}},
        SplitCase{"\"C:\\Program Files\\a.exe\" x", {"C:\\Program Files\\a.exe", "x"}},
        // The program keeps backslashes and ends at the next quote.
        SplitCase{"\"C:\\a\\\" b", {"C:\\a\\", "b"}},
        SplitCase{"C:\\a\\\"b c", {"C:\\a\\\"b", "c"}},
        SplitCase{"\"unbalanced program", {"unbalanced program"}}, SplitCase{"\"\" x", {"", "x"}},
        SplitCase{"p  a\t b  ", {"p", "a", "b"}}, SplitCase{"p \"a b\" c", {"p", "a b", "c"}},
        SplitCase{"p a\"b c\"d", {"p", "ab cd"}}, SplitCase{"p \"\"", {"p", ""}},
        // Backslashes: plain unless before a quote.
        SplitCase{"p a\\\\b", {"p", "a\\\\b"}}, SplitCase{"p a\\\\\"b c\"", {"p", "a\\b c"}},
        SplitCase{"p a\\\"b", {"p", "a\"b"}}, SplitCase{"p a\\\\\\\"b", {"p", "a\\\"b"}},
        SplitCase{"p a\\\\\\\\\"b\"", {"p", "a\\\\b"}}, SplitCase{"p a\\", {"p", "a\\"}},
        // Unbalanced quotes run to the end.
        SplitCase{"p \"a b", {"p", "a b"}}, SplitCase{"p \"a b\\", {"p", "a b\\"}},
        // Doubled quotes inside a quoted part.
        SplitCase{"p \"a\"\"b\" c", {"p", "a\"b c"}}, SplitCase{"p \"a\"\"\"b", {"p", "a\"b"}},
        SplitCase{"p \"\"\"a\"\"\"", {"p", "\"a\""}}, SplitCase{"p a\"\"b", {"p", "ab"}}));

}  // namespace
}  // namespace Zerapet::Platform
