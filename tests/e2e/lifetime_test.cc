// How the program runs and ends: one instance at a time, the window's own buttons, Alt+F4.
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
    ASSERT_TRUE(input_.KeyToWindow(*shown, {"alt+F4"}));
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

}  // namespace
}  // namespace Zerapet::Testing
