// How the program runs and ends: one instance at a time, the window's own buttons, Alt+F4,
// and ending while commands run and wait in the queue.
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/fixture.h"

namespace Zerapet::Testing {
namespace {

class LifetimeTest : public AssistantTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AssistantTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(PresetOtherUser());
  }

  // The program started directly (not through WebDriver), so that its exit code is ours
  // to see; its window shown.
  ChildProcess StartDirectly() {
    SpawnOptions options;
    options.argv = {VLM_ASSISTANT_PROGRAM, "--root", Root()};
    options.environment = ProgramEnvironment();
    return ChildProcess::Start(options);
  }
};

TEST_F(LifetimeTest, SecondStartEndsAndTheFirstRunsOn) {
  ASSERT_NO_FATAL_FAILURE(StartSession());
  ASSERT_TRUE(WaitForCheckEnd());
  Run("window.e2eMarker = 'alive';");

  const CommandResult second =
      RunCommand({VLM_ASSISTANT_PROGRAM, "--root", Root()}, ProgramEnvironment(), kDeadline);
  EXPECT_TRUE(second.ok()) << second.err;
  EXPECT_EQ(input_.WindowCountOfPid(program_pid()), 1);
  EXPECT_EQ(Run("return window.e2eMarker;"), "alive");
  EXPECT_EQ(Run("return callc('is_config_loaded');"), true);
}

TEST_F(LifetimeTest, MinimizePictureIconifiesTheWindow) {
  ASSERT_NO_FATAL_FAILURE(StartSession());
  ASSERT_FALSE(input_.IsIconified(window()));
  ASSERT_TRUE(ClickForReal("#ui_minimize"));
  EXPECT_TRUE(WaitUntil([&] { return input_.IsIconified(window()); }, kDeadline));
  EXPECT_FALSE(ProcessGone(program_pid()));
}

struct EndingCase {
  friend void PrintTo(const EndingCase& ending, std::ostream* out) { *out << ending.name; }

  const char* name;
  bool by_quit_picture;  // else Alt+F4
};

class EndingTest : public LifetimeTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndingTest, EndsWithCodeZero) {
  // Where the close picture is in the window, read from a driven instance first.
  ASSERT_NO_FATAL_FAILURE(StartSession());
  const auto origin = input_.WindowGeometry(window());
  const auto quit = ScreenRectOf("#quit");
  ASSERT_TRUE(origin && quit);
  const int offset_x = quit->x - origin->x + quit->width / 2;
  const int offset_y = quit->y - origin->y + quit->height / 2;
  EndSession();

  ChildProcess assistant = StartDirectly();
  ASSERT_TRUE(assistant.started());
  const auto shown = input_.WaitForWindowOfPid(assistant.pid(), kDeadline);
  ASSERT_TRUE(shown.has_value());
  if (GetParam().by_quit_picture) {
    // The picture works once the page has loaded; until then a click may fall on nothing.
    ASSERT_TRUE(WaitUntil(
        [&] {
          const auto at = input_.WindowGeometry(*shown);
          if (at) input_.Click(at->x + offset_x, at->y + offset_y);
          return assistant.WaitForExit(std::chrono::milliseconds(1000)).has_value();
        },
        kDeadline));
  } else {
    // A key sent while the window manager is still mapping the window may be
    // lost (seen under load): send it again until the program ends.
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (!input_.KeyToWindow(*shown, {"alt+F4"})) return false;
          return assistant.WaitForExit(std::chrono::milliseconds(1000)).has_value();
        },
        kDeadline));
  }
  const auto status = assistant.WaitForExit(kDeadline);
  ASSERT_TRUE(status.has_value()) << "the program runs on";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, EndingTest,
                         ::testing::Values(EndingCase{"QuitPicture", true},
                                           EndingCase{"AltF4", false}),
                         [](const ::testing::TestParamInfo<EndingCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

// Ending while the queue is busy: a command runs, another waits behind it.
enum class EndingWay { kShutDown, kQuitPicture, kAltF4 };

struct BusyEndingCase {
  friend void PrintTo(const BusyEndingCase& ending, std::ostream* out) { *out << ending.name; }

  const char* name;
  EndingWay way;
};

class BusyEndingTest : public LifetimeTest, public ::testing::WithParamInterface<BusyEndingCase> {
 protected:
  // How long the running command takes: long enough for a second start to be tried
  // while the program is still ending.
  static constexpr int kRunningMilliseconds = 5000;
};

TEST_P(BusyEndingTest, DropsWaitingCommandsAndHoldsTheInstanceUntilTheEnd) {
  ASSERT_NO_FATAL_FAILURE(StartSession());
  ASSERT_TRUE(WaitForCheckEnd());
  // The marker's callback runs just before the long command starts; the last command
  // would change the machine if it ran.
  Run("window.e2eRunning = false;"
      "asyncallc(function () { e2eRunning = true; }, 'get_version', 'ieversion');"
      "asyncallc(null, 'delay_ms', arguments[0]);"
      "asyncallc(null, 'save_settings', 'e2eQueued', 1);",
      Json::array({kRunningMilliseconds}));
  ASSERT_TRUE(WaitFor("return e2eRunning;"));
  switch (GetParam().way) {
    case EndingWay::kShutDown:
      // Later than the script's own answer, which the ending would cut off.
      Run("setTimeout(function () { shut_down(); }, 300);");
      break;
    case EndingWay::kQuitPicture:
      ASSERT_TRUE(ClickForReal("#quit"));
      break;
    case EndingWay::kAltF4:
      // A key lost under load is sent again while the window stays.
      ASSERT_TRUE(WaitUntil(
          [&] {
            if (input_.WindowCountOfPid(program_pid()) == 0) return true;
            input_.KeyToWindow(window(), {"alt+F4"});
            return WaitUntil([&] { return input_.WindowCountOfPid(program_pid()) == 0; },
                             std::chrono::milliseconds(1000));
          },
          kDeadline))
          << "the window stays";
      break;
  }
  ASSERT_TRUE(WaitUntil([&] { return input_.WindowCountOfPid(program_pid()) == 0; }, kDeadline))
      << "the window stays";

  // The first instance is still finishing its command: a second start ends at once.
  const CommandResult second = RunCommand({VLM_ASSISTANT_PROGRAM, "--root", Root()},
                                          ProgramEnvironment(), std::chrono::milliseconds(10000));
  EXPECT_TRUE(second.ok()) << "the second instance ran beside the ending one";
  EXPECT_FALSE(ProcessGone(program_pid())) << "ended before its running command could";

  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(program_pid()); }, kDeadline))
      << "the program runs on without its window";
  EXPECT_EQ(Setting("e2eQueued"), std::nullopt) << "a waiting command ran after the end";
}

INSTANTIATE_TEST_SUITE_P(Ways, BusyEndingTest,
                         ::testing::Values(BusyEndingCase{"ShutDown", EndingWay::kShutDown},
                                           BusyEndingCase{"QuitPicture", EndingWay::kQuitPicture},
                                           BusyEndingCase{"AltF4", EndingWay::kAltF4}),
                         [](const ::testing::TestParamInfo<BusyEndingCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

}  // namespace
}  // namespace Zerapet::Testing
