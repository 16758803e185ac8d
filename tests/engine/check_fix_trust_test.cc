// The trusted-site check and fix over the emulated Internet settings.
#include <gtest/gtest.h>

#include "engine/check_fix.h"
#include "probes/internet_settings.h"
#include "tests/engine/check_fix_test_support.h"

namespace Zerapet::Assistant {
namespace {

using Testing::Entry;

class CheckFixTrustTest : public Testing::CheckFixFixture {};

TEST_F(CheckFixTrustTest, CheckFixAndCheckAgain) {
  for (const char* address : {"https://ebank.example.cn", "http://www.example.cn/login"}) {
    CheckList list;
    list.type = "trust";
    list.entries.push_back(Entry(address));
    EXPECT_EQ(RunListCheck(list, false), check_result::Failed) << address;
    EXPECT_EQ(RunListFix(list), check_result::Passed) << address;
    EXPECT_EQ(RunListCheck(list, false), check_result::Passed) << address;
    EXPECT_EQ(System::GetUrlZone(u"https://ebank.example.cn/x"), 2);
    // A site already trusted is fixed without a change.
    EXPECT_EQ(RunListFix(list), check_result::Passed) << address;
  }
}

TEST_F(CheckFixTrustTest, AddressThatIsNoSite) {
  ConfigEntry entry = Entry("not an address");
  EXPECT_EQ(GetCheckFix("trust")->Check(entry), check_result::Failed);
}

}  // namespace
}  // namespace Zerapet::Assistant
