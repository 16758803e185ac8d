// VlmAssistant on a private display: the ways it ends with its window open.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/gui/child_process.h"
#include "tests/support/gui/x_display.h"
#include "tests/support/gui/x_input.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto kWindowDeadline = seconds(30);
constexpr const char* kSettingsKey = "HKCU\\Software\\Zerapet\\VlmAssistant\\Settings";

class AssistantWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ok()) << display_.error();
    ASSERT_EQ(RunVlmctl({"--root", Root(), "env", "init"}).exit_code, 0);
  }

  std::string Root() const { return (temp_ / "root").string(); }

  void SetConfigUrl(const std::string& source) {
    const auto added = RunVlmctl({"--root", Root(), "reg", "add", kSettingsKey, "/v", "ConfigUrl",
                                  "/t", "REG_SZ", "/d", source, "/f"});
    ASSERT_EQ(added.exit_code, 0) << added.err;
  }

  Environment ProgramEnvironment() const {
    Environment environment = display_.ProgramEnvironment();
    environment.emplace_back("XDG_RUNTIME_DIR", temp_.path().string());
    return environment;
  }

  ChildProcess StartAssistant() {
    SpawnOptions options;
    options.argv = {VLM_ASSISTANT_PROGRAM, "--root", Root()};
    options.environment = ProgramEnvironment();
    return ChildProcess::Start(options);
  }

  XDisplay& display_ = SharedXDisplay();
  XInput input_{display_.name()};
  TempDir temp_;
};

// Both configuration loads fail: the error box appears over the window;
// its OK ends the program.
TEST_F(AssistantWindowTest, FailedConfigurationShowsTheBoxAndEnds) {
  SetConfigUrl((temp_ / "missing.xml").string());
  ChildProcess assistant = StartAssistant();
  ASSERT_TRUE(assistant.started());
  ASSERT_TRUE(
      WaitUntil([&] { return input_.WindowCountOfPid(assistant.pid()) == 2; }, kWindowDeadline));

  // The box is the smaller of the two windows.
  std::vector<XWindowId> windows = input_.FindWindowsByPid(assistant.pid());
  const auto area = [&](XWindowId window) {
    const auto rect = input_.WindowGeometry(window);
    return rect ? rect->width * rect->height : 0;
  };
  const XWindowId box = *std::min_element(
      windows.begin(), windows.end(), [&](XWindowId a, XWindowId b) { return area(a) < area(b); });
  EXPECT_EQ(input_.WindowName(box), "Velmora银行网银助手");
  ASSERT_TRUE(input_.KeyToWindow(box, {"Return"}));

  const auto status = assistant.WaitForExit(milliseconds(10000));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
}

// A second start while the window is open ends at once and shows nothing;
// Alt+F4 then closes the first, which ends.
TEST_F(AssistantWindowTest, SecondStartEndsSilentlyAndAltF4Ends) {
  TempDir config;
  WriteFile(config / "item.xml", "<checkitems/>");
  SetConfigUrl((config / "item.xml").string());
  ChildProcess assistant = StartAssistant();
  ASSERT_TRUE(assistant.started());
  const auto window = input_.WaitForWindowOfPid(assistant.pid(), kWindowDeadline);
  ASSERT_TRUE(window.has_value());

  const CommandResult second =
      RunCommand({VLM_ASSISTANT_PROGRAM, "--root", Root()}, ProgramEnvironment());
  EXPECT_TRUE(second.ok()) << second.err;
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(input_.WindowCountOfPid(assistant.pid()), 1);

  // Under load a key can be lost on its way through the window manager: sent
  // again until the program ends.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return input_.KeyToWindow(*window, {"alt+F4"}) &&
               assistant.WaitForExit(milliseconds(1000)).has_value();
      },
      milliseconds(10000)));
  const auto status = assistant.WaitForExit(milliseconds(10000));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
}

}  // namespace
}  // namespace Zerapet::Testing
