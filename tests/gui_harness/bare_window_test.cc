// The bare reference window run as a plain program on a private display: its ready report
// and its window, driven by real X input.
#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "tests/gui_harness/bare_window_path.h"
#include "tests/support/gui/x_display.h"
#include "tests/support/gui/x_input.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

using std::chrono::milliseconds;

// The one line the window writes when ready: whole milliseconds since it started.
bool IsReadyLine(const std::string& text) {
  if (text.size() < 2 || text.back() != '\n') return false;
  long ms = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size() - 1, ms);
  return error == std::errc() && end == text.data() + text.size() - 1 && ms > 0 && ms < 60000;
}

class BareWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(display_.ok()) << display_.error(); }
  XDisplay& display_ = SharedXDisplay();
};

TEST_F(BareWindowTest, ReportsReadyToAFileAndExitsWhenAsked) {
  TempDir folder;
  const auto report = folder / "ready.txt";
  ChildProcess window = ChildProcess::Start(
      {{BareWindowPath(), "--report-ready", report.string(), "--exit-after-ready"},
       display_.ProgramEnvironment(),
       false,
       {}});
  ASSERT_TRUE(window.started());
  const auto status = window.WaitForExit(milliseconds(30000));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(IsReadyLine(ReadFile(report))) << ReadFile(report);
}

TEST_F(BareWindowTest, ReportsReadyToADescriptor) {
  // The shell hands the window its standard output as descriptor 3.
  const CommandResult result = RunCommand(
      {"sh", "-c", "\"$0\" --report-ready 3 --exit-after-ready 3>&1 1>/dev/null", BareWindowPath()},
      display_.ProgramEnvironment(), milliseconds(30000));
  EXPECT_TRUE(result.ok()) << result.err;
  EXPECT_TRUE(IsReadyLine(result.out)) << result.out;
}

TEST_F(BareWindowTest, RejectsAnUnknownOption) {
  const CommandResult result =
      RunCommand({BareWindowPath(), "--no-such-option"}, display_.ProgramEnvironment());
  EXPECT_TRUE(result.status.exited);
  EXPECT_EQ(result.status.code, 2);
  EXPECT_NE(result.err.find("usage"), std::string::npos);
}

TEST_F(BareWindowTest, WindowIsFoundByPidMinimizesAndClosesOnAltF4) {
  TempDir folder;
  const auto report = folder / "ready.txt";
  ChildProcess window = ChildProcess::Start({{BareWindowPath(), "--report-ready", report.string()},
                                             display_.ProgramEnvironment(),
                                             false,
                                             {}});
  ASSERT_TRUE(window.started());
  ASSERT_TRUE(WaitUntil([&] { return IsReadyLine(ReadFile(report)); }, milliseconds(30000)));
  XInput input(display_.name());
  const auto found = input.WaitForWindowOfPid(window.pid(), milliseconds(20000));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(input.WindowCountOfPid(window.pid()), 1);
  EXPECT_TRUE(input.IsViewable(*found));
  EXPECT_FALSE(input.IsIconified(*found));
  EXPECT_EQ(input.WindowName(*found), "Bare window");
  EXPECT_EQ(input.FindWindowsByName("^Bare window$"), std::vector<XWindowId>{*found});

  const auto geometry = input.WindowGeometry(*found);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_EQ(geometry->width, 830);
  EXPECT_EQ(geometry->height, 565);
  // Centred on the 1280x1024 screen (frameless: no frame offsets).
  EXPECT_EQ(geometry->x, (1280 - 830) / 2);
  EXPECT_EQ(geometry->y, (1024 - 565) / 2);

  // The window manager iconifies and restores it.
  // The window manager answers the request in its own time (slowly under load).
  ASSERT_TRUE(input.Minimize(*found));
  EXPECT_TRUE(WaitUntil([&] { return input.IsIconified(*found); }, milliseconds(5000)));
  EXPECT_TRUE(WaitUntil([&] { return !input.IsViewable(*found); }, milliseconds(5000)));
  EXPECT_EQ(input.WindowCountOfPid(window.pid()), 0);
  ASSERT_TRUE(input.Focus(*found));
  EXPECT_TRUE(WaitUntil([&] { return input.IsViewable(*found); }, milliseconds(5000)));
  EXPECT_FALSE(input.IsIconified(*found));
  EXPECT_EQ(input.ActiveWindow(), *found);
  // Alt+F4 is the window manager's: the window is asked to close and the program ends.
  // Under load a key can be lost on its way through the window manager: sent again
  // until the program ends.
  ASSERT_TRUE(WaitUntil(
      [&] { return input.Key({"alt+F4"}) && window.WaitForExit(milliseconds(1000)).has_value(); },
      milliseconds(10000)));
  const auto status = window.WaitForExit(milliseconds(10000));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
}

}  // namespace
}  // namespace Zerapet::Testing
