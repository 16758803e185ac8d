// QuitApplication, RestartApplication, "AppPath" and the single instance,
// each run in a real process of its own (the running flag and the lock are
// process-wide).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app_commands.h"
#include "app/command_table.h"
#include "app/commands/application_commands.h"
#include "platform/single_instance.h"
#include "tests/app/app_test_support.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::App {
namespace {

using Zerapet::Testing::RunProcess;

// Every process of a test finds its lock in the test's own runtime folder.
class AppLifetimeTest : public ::testing::Test {
 protected:
  AppLifetimeTest() {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    if (saved != nullptr) saved_runtime_ = saved;
    setenv("XDG_RUNTIME_DIR", temp_.path().c_str(), 1);
  }
  ~AppLifetimeTest() override {
    if (saved_runtime_) {
      setenv("XDG_RUNTIME_DIR", saved_runtime_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }

  static std::string Probe(const std::vector<std::string>& args) {
    const auto result = RunProcess(APP_LIFETIME_PROBE, args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.out;
  }

  Zerapet::Testing::TempDir temp_;
  std::optional<std::string> saved_runtime_;
};

// The lock stays held until the process ends: a second instance cannot
// start beside one that is still ending.
TEST_F(AppLifetimeTest, QuitEndsTheLoopAndKeepsTheLock) {
  for (const char* mode : {"quit-on-ui", "quit-on-worker"}) {
    EXPECT_EQ(Probe({mode}), "instance=first\nexit=0 running=0 holds=1\n") << mode;
  }
}

// The command running when the program ends finishes; the ones still
// waiting in the queue are dropped.
TEST_F(AppLifetimeTest, QuitDropsTheWaitingCommandsAndLetsTheRunningOneEnd) {
  EXPECT_EQ(Probe({"quit-with-queue"}),
            "instance=first\nrunning:started\nrunning:ended\nexit=0 running=0 holds=1\n");
}

TEST_F(AppLifetimeTest, SecondInstanceFindsTheLockHeld) {
  std::unique_ptr<Platform::SingleInstanceLock> held;
  ASSERT_EQ(Platform::SingleInstanceLock::TryAcquire(kSingleInstanceName, held),
            Platform::LockOutcome::kAcquired);
  EXPECT_EQ(Probe({"instance"}), "running\n");
  held.reset();
  EXPECT_EQ(Probe({"instance"}), "first\n");
}

// The old instance lets go of the lock before the new one starts, so the
// new one is first although the old one is still running; the new one gets
// no arguments.
TEST_F(AppLifetimeTest, RestartStartsANewFirstInstance) {
  const std::string report = (temp_ / "report").string();
  setenv("REPORT", report.c_str(), 1);
  const std::string out = Probe({});
  unsetenv("REPORT");
  EXPECT_EQ(out, "old:first\nnew:first\nexit=0 running=0\n");
}

TEST_F(AppLifetimeTest, AppPathIsTheExecutablesFolder) {
  const std::string folder = std::filesystem::path(APP_LIFETIME_PROBE).parent_path().string();
  EXPECT_EQ(Probe({"app-path"}), folder + "\n" + folder + "\n");
}

TEST(ApplicationCommandsTest, ShutDownAndMinimizeAreBound) {
  CommandBindings bindings;
  int minimized = 0;
  BindApplicationCommands(bindings, {.minimize_window = [&](UI::IBSDialog&) { ++minimized; }});
  EXPECT_NE(bindings.Find(command_id::kShutDown), nullptr);
  ASSERT_NE(bindings.Find(command_id::kMinimize), nullptr);
  // Without a dialog there is no window to minimize.
  const Variant none;
  Variant result;
  (*bindings.Find(command_id::kMinimize))({nullptr, none, none, none, none}, result);
  EXPECT_EQ(minimized, 0);
  Testing::RecordingDialog dialog;
  (*bindings.Find(command_id::kMinimize))({&dialog, none, none, none, none}, result);
  EXPECT_EQ(minimized, 1);
  EXPECT_TRUE(result.is(VariantType::kEmpty));
}

}  // namespace
}  // namespace Zerapet::App
