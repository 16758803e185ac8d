/*
 * Starts private X servers, with and without a window manager, and checks them from outside
 * through xprop and /proc. Most tests own their displays, since they stop them or need a certain
 * setup; the environment test only reads and uses the shared one. Process ids are taken while a
 * display runs, so that its processes can be looked up after it has stopped.
 */
#include "tests/support/gui/x_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace Zerapet::Testing {
namespace {

// A process that has ended but was not waited for still counts as existing here, so a false result
// also means it was reaped.
bool ProcessExists(int pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

// Asks only whether the server can be reached. A missing property does not make xprop fail, so
// this holds without a window manager too.
bool DisplayAnswers(const std::string& name) {
  return RunCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, {{"DISPLAY", name}}).ok();
}

TEST(XDisplayTest, StartsWithWindowManagerAndStopsCleanly) {
  XDisplay display(true);
  ASSERT_TRUE(display.ok()) << display.error();
  ASSERT_EQ(display.name().front(), ':');
  EXPECT_TRUE(display.has_window_manager());
  EXPECT_TRUE(display.WindowManagerActive());
  // Both ids are noted before Stop, as the checks after it look for these very processes.
  const int server = display.server_pid();
  const int window_manager = display.window_manager_pid();
  EXPECT_TRUE(DisplayAnswers(display.name()));

  EXPECT_TRUE(display.Stop());
  EXPECT_FALSE(ProcessExists(server));
  EXPECT_FALSE(ProcessExists(window_manager));
  // Whether ":N" still answers says nothing here: Xvfb's -displayfd takes the
  // lowest free number, so a test running beside this one may hold it already.
}

TEST(XDisplayTest, WithoutWindowManagerNoneIsAnnounced) {
  XDisplay display(false);
  ASSERT_TRUE(display.ok()) << display.error();
  EXPECT_FALSE(display.has_window_manager());
  EXPECT_TRUE(DisplayAnswers(display.name()));
  // The server answers, yet no window manager has announced itself: the two questions are
  // independent.
  EXPECT_FALSE(display.WindowManagerActive());
}

TEST(XDisplayTest, TwoDisplaysGetDifferentNumbersAndTheDestructorStopsThem) {
  int first_server = 0;
  {
    // Both are alive at once in this block, which is what forces different numbers. Leaving the
    // block runs their destructors.
    XDisplay first(false);
    XDisplay second(false);
    ASSERT_TRUE(first.ok() && second.ok()) << first.error() << second.error();
    EXPECT_NE(first.name(), second.name());
    first_server = first.server_pid();
  }
  EXPECT_FALSE(ProcessExists(first_server));
}

TEST(XDisplayTest, ProgramEnvironmentPointsAtTheDisplay) {
  XDisplay& display = SharedXDisplay();
  ASSERT_TRUE(display.ok()) << display.error();
  const Environment environment = display.ProgramEnvironment();
  const auto has = [&](const std::string& name, const std::string& value) {
    // Name and value must match as one pair, so a variable that is set to something else counts as
    // missing.
    return std::find(environment.begin(), environment.end(), std::pair{name, value}) !=
           environment.end();
  };
  EXPECT_TRUE(has("DISPLAY", display.name()));
  EXPECT_TRUE(has("WEBKIT_DISABLE_COMPOSITING_MODE", "1"));
  EXPECT_TRUE(has("GDK_BACKEND", "x11"));
}

}  // namespace
}  // namespace Zerapet::Testing
