// The first start: the user-type guide instead of a check, and choosing a key type.
#include <string>

#include "tests/e2e/fixture.h"

namespace Zerapet::Testing {
namespace {

constexpr const char* kNotStarted = "准备检测配置...";

class FirstStartTest : public AssistantTest {
 protected:
  // An id that is not on the page gives an empty jQuery set, which counts as not visible, so a
  // false answer does not prove that the element exists.
  bool Visible(const std::string& id) {
    return Truthy(Run("return jQuery(document.getElementById(arguments[0])).is(':visible');",
                      Json::array({id})));
  }

  // The guide is up and, after a quiet moment, still no check has started.
  void ExpectGuideWithoutCheck() {
    ASSERT_TRUE(WaitFor("return jQuery('#guide').is(':visible');")) << "no guide";
    EXPECT_TRUE(Visible("mask"));
    // The status is read only after this pause, because a check that starts a moment late would
    // otherwise go unnoticed.
    LetQuietPeriodPass();
    EXPECT_EQ(TextOf("status_check"), kNotStarted);
    EXPECT_EQ(TextOf("progress_text"), "0%");
  }

  void OpenUserTypeChoice() {
    const auto usb = session().FindElement("#usbbtn");
    ASSERT_TRUE(usb) << usb.error;
    ASSERT_TRUE(session().Click(*usb));
    // Both conditions sit in one script, so the choice being shown and the guide being gone are
    // judged at the same moment.
    ASSERT_TRUE(
        WaitFor("return jQuery('#usertype').is(':visible') && "
                "!jQuery('#guide').is(':visible');"));
  }
};

TEST_F(FirstStartTest, ChoosingTheFirstGenerationKeyStoresItAndRunsTheKeyCheck) {
  ASSERT_NO_FATAL_FAILURE(StartSession());
  ASSERT_NO_FATAL_FAILURE(ExpectGuideWithoutCheck());
  // The flag is already 0 while the guide is still up, before any key type is chosen.
  EXPECT_EQ(Setting("IsFirstTime"), "REG_DWORD    0x0");

  ASSERT_NO_FATAL_FAILURE(OpenUserTypeChoice());
  const auto choice = session().FindElement("#radio_qzkey");
  ASSERT_TRUE(choice) << choice.error;
  ASSERT_TRUE(session().Click(*choice));
  const auto finish = session().FindElement("#btn2");
  ASSERT_TRUE(finish) << finish.error;
  ASSERT_TRUE(session().Click(*finish));

  ASSERT_TRUE(WaitForCheckEnd()) << "status: " << TextOf("status_check");
  EXPECT_EQ(TextOf("progress_text"), "100%");
  EXPECT_FALSE(Visible("guide"));
  EXPECT_FALSE(Visible("usertype"));
  EXPECT_FALSE(Visible("mask"));
  EXPECT_TRUE(Visible("item_2"));
  EXPECT_FALSE(Visible("item_3"));
  EXPECT_TRUE(Visible("item_4"));
  EXPECT_NE(StateOf("item_4"), "未检测");  // the certificate's end date, whatever it is
  // Compares two booleans: the row must read "未检测" exactly when "do_check" answers nothing. If
  // item 2 gives no answer, both sides are true.
  EXPECT_EQ(StateOf("item_2") == "未检测", !ItemCheckAnswers(2));

  EXPECT_EQ(Setting("UserType"), "REG_SZ    qzkey");
  EXPECT_EQ(Setting("KeyType"), "REG_SZ    wdc_key");
  // PresetOtherUser() stores 1 in this value; choosing this key leaves 2.
  EXPECT_EQ(Setting("other"), "REG_DWORD    0x2");
}

TEST_F(FirstStartTest, FinishingWithoutAChoiceAsksForOneAndStartsNothing) {
  ASSERT_NO_FATAL_FAILURE(StartSession());
  ASSERT_NO_FATAL_FAILURE(ExpectGuideWithoutCheck());
  ASSERT_NO_FATAL_FAILURE(OpenUserTypeChoice());

  // A real click: the page then waits inside the message box, so no WebDriver command
  // could answer until the box is closed.
  ASSERT_TRUE(ClickForReal("#btn2"));
  // Two windows means the program's own and the box. Until the box is closed, only input_ may be
  // used, since Run() and its callers go through WebDriver.
  ASSERT_TRUE(WaitUntil([&] { return input_.WindowCountOfPid(program_pid()) == 2; }, kDeadline))
      << "no message box";
  // 0 stands for "no box found"; the loop skips the main window that StartSession() recorded.
  XWindowId box = 0;
  for (const XWindowId candidate : input_.FindWindowsByPid(program_pid())) {
    if (candidate != window()) box = candidate;
  }
  ASSERT_NE(box, 0u);
  EXPECT_EQ(input_.WindowName(box), "Velmora银行网银助手");
  ASSERT_TRUE(input_.KeyToWindow(box, {"Return"}));
  // The count must be back to 1 before the page is queried again below.
  ASSERT_TRUE(WaitUntil([&] { return input_.WindowCountOfPid(program_pid()) == 1; }, kDeadline))
      << "the message box stayed";

  EXPECT_TRUE(Visible("usertype"));
  EXPECT_EQ(TextOf("status_check"), kNotStarted);
  EXPECT_EQ(TextOf("progress_text"), "0%");
  // Setting() answers nullopt for a missing value, so these three show that not even part of a
  // choice was stored.
  EXPECT_EQ(Setting("UserType"), std::nullopt);
  EXPECT_EQ(Setting("KeyType"), std::nullopt);
  EXPECT_EQ(Setting("other"), std::nullopt);
}

}  // namespace
}  // namespace Zerapet::Testing
