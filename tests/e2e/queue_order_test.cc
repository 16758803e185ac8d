// The queue's order holds while the page waits in a message box: a queued command that
// ends meanwhile has its callback run as soon as the box closes, and the next queued
// command starts only after that callback.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/fixture.h"

namespace Zerapet::Testing {
namespace {

class QueueOrderTest : public AssistantTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AssistantTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(PresetOtherUser());
    ASSERT_NO_FATAL_FAILURE(StartSession());
    ASSERT_TRUE(WaitForCheckEnd());
  }

  // How long the first command takes: it ends while the box is shown.
  static constexpr int kFirstMilliseconds = 1000;
};

TEST_F(QueueOrderTest, CallbackHeldByAMessageBoxRunsWhenItClosesBeforeTheNextCommand) {
  // Each callback notes what the second command has written so far. The box comes
  // later than the script's own answer, which the blocked page could not send.
  Run("window.e2eOrder = [];"
      "function note(what) { e2eOrder.push(what + ':' + load_setting('e2eStep', 0)); }"
      "asyncallc(function () { note('first'); }, 'delay_ms', arguments[0]);"
      "asyncallc(function () { note('second'); }, 'save_settings', 'e2eStep', 2);"
      "setTimeout(function () { msgbox('e2e'); e2eOrder.push('closed'); }, 300);",
      Json::array({kFirstMilliseconds}));
  ASSERT_TRUE(WaitUntil([&] { return input_.WindowCountOfPid(program_pid()) == 2; }, kDeadline))
      << "no message box";
  // The first command ends while the box is up; the second gets its chance to run.
  std::this_thread::sleep_for(std::chrono::milliseconds(kFirstMilliseconds));
  LetQuietPeriodPass();
  const std::vector<XWindowId> windows = input_.FindWindowsByPid(program_pid());
  const auto box = std::find_if(windows.begin(), windows.end(),
                                [&](XWindowId shown) { return shown != window(); });
  ASSERT_NE(box, windows.end());
  ASSERT_TRUE(input_.KeyToWindow(*box, {"Return"}));
  ASSERT_TRUE(WaitFor("return e2eOrder.length === 3;")) << Run("return e2eOrder;").dump();
  EXPECT_EQ(Run("return e2eOrder;"), Json::array({"closed", "first:0", "second:2"}));
}

}  // namespace
}  // namespace Zerapet::Testing
