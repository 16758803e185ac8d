#include "platform/environment_variables.h"

#include <gtest/gtest.h>

namespace Zerapet::Platform {
namespace {

class ExpandTest : public testing::Test {
 protected:
  void SetUp() override {
    env_.Set(u"SystemRoot", u"C:\\Windows");
    env_.Set(u"ProgramFiles", u"C:\\Program Files (x86)");
    env_.Set(u"EMPTY", u"");
  }
  EnvironmentVariables env_;
};

TEST_F(ExpandTest, FollowsWindowsRules) {
  struct Case {
    std::u16string text;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"%SystemRoot%\\system32", u"C:\\Windows\\system32"},
      {u"%systemroot%", u"C:\\Windows"},  // names ignore case
      {u"%ProgramFiles%\\%SYSTEMROOT%", u"C:\\Program Files (x86)\\C:\\Windows"},
      {u"%NoSuchVar%\\x", u"%NoSuchVar%\\x"},  // unknown names stay as written
      {u"50% off", u"50% off"},                // an unpaired percent sign stays
      {u"%%", u"%%"},
      {u"a%EMPTY%b", u"ab"},
      {u"%NoSuch%SystemRoot%", u"%NoSuch%SystemRoot%"},  // scanning goes on after the name
      {u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(env_.Expand(c.text), c.expected);
  }
}

TEST_F(ExpandTest, FixedBufferReportsTheSizeNeeded) {
  const ExpandResult fits = env_.Expand(u"%SystemRoot%", 260);
  EXPECT_TRUE(fits.fits);
  EXPECT_EQ(fits.required, 11u);  // "C:\Windows" and the terminator

  const std::u16string long_name(300, u'a');
  const ExpandResult cut = env_.Expand(u"%SystemRoot%\\" + long_name, 260);
  EXPECT_FALSE(cut.fits);
  EXPECT_EQ(cut.required, 10u + 1u + 300u + 1u);
  EXPECT_EQ(cut.text.size(), 259u);
}

TEST(EnvironmentVariablesTest, SetReplacesWithoutRegardToCaseAndKeepsNewSpelling) {
  EnvironmentVariables env;
  env.Set(u"Path", u"a");
  env.Set(u"PATH", u"b");
  EXPECT_EQ(env.Get(u"path"), u"b");
  ASSERT_EQ(env.All().size(), 1u);
  EXPECT_EQ(env.All().front().first, u"PATH");
  env.Remove(u"pAtH");
  EXPECT_FALSE(env.Get(u"Path").has_value());
}

TEST(EnvironmentVariablesTest, AllIsSortedLikeTheEnvironmentBlockWithoutRegardToCase) {
  EnvironmentVariables env;
  env.Set(u"windir", u"1");
  env.Set(u"ComSpec", u"2");
  env.Set(u"CommonProgramFiles", u"3");
  env.Set(u"APPDATA", u"4");
  std::vector<std::u16string> names;
  for (const auto& [name, value] : env.All()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"APPDATA", u"CommonProgramFiles", u"ComSpec",
                                                u"windir"}));
}

}  // namespace
}  // namespace Zerapet::Platform
