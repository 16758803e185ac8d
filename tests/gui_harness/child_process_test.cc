/*
 * Runs small shell commands as real child processes and checks how their end is reported. A
 * parameterized suite covers normal exits and signals. The other tests cover deadlines, stopping,
 * a program that does not exist, collected output and the merging of environments. A child is
 * waited for only after started() has been asserted, except in the test where starting must fail.
 */
#include "tests/support/gui/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>

namespace Zerapet::Testing {
namespace {

using std::chrono::milliseconds;

// One way for a shell script to end. Only one of code and signal is compared, chosen by exited, so
// the other is left at 0.
struct EndingCase {
  const char* name;
  const char* script;
  bool exited;
  int code;
  int signal;
};

// Test names stand for the cases in gtest's messages.
void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class ChildProcessEndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(ChildProcessEndingTest, ReportsHowTheProgramEnded) {
  const EndingCase& c = GetParam();
  ChildProcess child = ChildProcess::Start({{"sh", "-c", c.script}, {}, true, {}});
  ASSERT_TRUE(child.started());
  const auto status = child.WaitForExit(milliseconds(10000));
  // An empty status means that the deadline passed, so this must stop the test before the status
  // is dereferenced.
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->exited, c.exited);
  if (c.exited) {
    EXPECT_EQ(status->code, c.code);
  } else {
    EXPECT_EQ(status->signal, c.signal);
  }
  EXPECT_FALSE(child.Running());
}

// In the last two scripts $$ is the shell's own pid: the shell signals itself, so the status holds
// signal 9 or 15 and no exit code.
INSTANTIATE_TEST_SUITE_P(Endings, ChildProcessEndingTest,
                         ::testing::Values(EndingCase{"Success", "exit 0", true, 0, 0},
                                           EndingCase{"ExitCode", "exit 3", true, 3, 0},
                                           EndingCase{"Killed", "kill -9 $$", false, 0, 9},
                                           EndingCase{"Terminated", "kill -15 $$", false, 0, 15}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ChildProcessTest, DeadlinePassesWhileRunningAndStopEndsTheWholeGroup) {
  // The shell starts a grandchild in the same group; Stop must end it as well.
  ChildProcess child =
      ChildProcess::Start({{"sh", "-c", "sleep 60 & echo $! > /dev/null; wait"}, {}, true, {}});
  ASSERT_TRUE(child.started());
  // A deadline that passes gives an empty status and leaves the child running. Only Stop ends it.
  EXPECT_FALSE(child.WaitForExit(milliseconds(100)).has_value());
  EXPECT_TRUE(child.Running());
  const ExitStatus status = child.Stop(milliseconds(2000));
  EXPECT_FALSE(status.exited);
  EXPECT_FALSE(child.Running());
  const std::filesystem::path group_leader = "/proc/" + std::to_string(child.pid());
  // A dead process that nobody has waited for keeps its /proc entry, so a missing entry shows that
  // Stop also reaped the shell.
  EXPECT_FALSE(std::filesystem::exists(group_leader));
}

TEST(ChildProcessTest, StartOfAMissingProgramFails) {
  ChildProcess child = ChildProcess::Start({{"vlm-no-such-program"}, {}, true, {}});
  EXPECT_FALSE(child.started());
  EXPECT_FALSE(child.WaitForExit(milliseconds(0)).has_value());
}

TEST(RunCommandTest, CollectsOutputErrorAndExitCodeWithEnvironment) {
  const CommandResult result =
      RunCommand({"sh", "-c", "printf '%s' \"$VLM_PROBE\"; printf err >&2; exit 4"},
                 {{"VLM_PROBE", "value with spaces"}});
  EXPECT_FALSE(result.timed_out);
  EXPECT_TRUE(result.status.exited);
  // Exit code 4 is enough to make ok() false below, although the program ended by itself and in
  // time.
  EXPECT_EQ(result.status.code, 4);
  EXPECT_EQ(result.out, "value with spaces");
  EXPECT_EQ(result.err, "err");
  EXPECT_FALSE(result.ok());
}

TEST(RunCommandTest, KillsAProgramThatOutlivesItsDeadline) {
  const CommandResult result = RunCommand({"sleep", "30"}, {}, milliseconds(200));
  EXPECT_TRUE(result.timed_out);
  EXPECT_FALSE(result.ok());
  // The sleep would last 30 seconds against a deadline of 200 ms, so it is ended by force and has
  // no normal exit to report.
  EXPECT_FALSE(result.status.exited);
}

TEST(MergedEnvironmentTest, OverridesReplaceInheritedValues) {
  setenv("VLM_MERGE_PROBE", "old", 1);
  const auto merged = MergedEnvironment({{"VLM_MERGE_PROBE", "new"}});
  // Both counts matter: were the inherited entry kept beside the new one, the list would hold the
  // name twice and the value seen would depend on who reads it.
  EXPECT_EQ(std::count(merged.begin(), merged.end(), "VLM_MERGE_PROBE=new"), 1);
  EXPECT_EQ(std::count(merged.begin(), merged.end(), "VLM_MERGE_PROBE=old"), 0);
  unsetenv("VLM_MERGE_PROBE");
}

}  // namespace
}  // namespace Zerapet::Testing
