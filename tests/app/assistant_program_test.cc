// The VlmAssistant program as a real process: how it starts and ends
// without a window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_commands.h"
#include "app/program/program_options.h"
#include "platform/environment_root.h"
#include "platform/single_instance.h"
#include "tests/support/run_process.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Program {
namespace {

using Zerapet::Testing::RunProcess;

using Zerapet::Testing::ScopedVariable;

class AssistantProgramTest : public ::testing::Test {
 protected:
  Zerapet::Testing::ProcessResult Start() {
    return RunProcess(VLM_ASSISTANT_PROGRAM, {"--root", (temp_ / "root").string()});
  }

  Zerapet::Testing::TempDir temp_;
  ScopedVariable runtime_{"XDG_RUNTIME_DIR", temp_.path().c_str()};
};

TEST_F(AssistantProgramTest, WithoutADisplayEndsWithAReason) {
  ScopedVariable display("DISPLAY", nullptr);
  ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
  const auto result = Start();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "VlmAssistant needs a graphical display (DISPLAY or WAYLAND_DISPLAY); run it inside a "
            "desktop session or under xvfb-run\n");
}

// The maker's protection modules, installed in the root, are loaded while
// the program starts and released when it ends, the screen-protection
// module first; the program runs its course as without them.
TEST_F(AssistantProgramTest, ProtectionModulesAreHeldForTheProgramsLife) {
  std::string error;
  auto root = Platform::EnvironmentRoot::Create(temp_ / "root", {}, &error);
  ASSERT_NE(root, nullptr) << error;
  const auto common_files = *root->MapPath(root->environment().Expand(u"%CommonProgramFiles%"));
  root.reset();
  for (const auto& [module, place] :
       {std::pair{QUILLET_MODULE, common_files / "Zerapet" / "Assistant" / "Quillet.so"},
        std::pair{MARNOCK_MODULE, common_files / "Zerapet" / "Helvory" / "Marnock.so"}}) {
    std::filesystem::create_directories(place.parent_path());
    std::filesystem::copy_file(module, place);
  }
  const auto log = temp_ / "unloads.txt";
  ScopedVariable unload_log("VLM_TEST_UNLOAD_LOG", log.c_str());
  ScopedVariable display("DISPLAY", nullptr);
  ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
  const auto result = Start();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("needs a graphical display"), std::string::npos) << result.err;
  EXPECT_EQ(Zerapet::Testing::ReadFile(log), "Quillet\nMarnock\n");
}

// The display named here does not exist: a program that tried to open it
// would end with exit code 1 and a message.
TEST_F(AssistantProgramTest, SecondStartEndsSilentlyWithoutTouchingTheDisplay) {
  ScopedVariable display("DISPLAY", ":4099");
  std::unique_ptr<Platform::SingleInstanceLock> first;
  ASSERT_EQ(Platform::SingleInstanceLock::TryAcquire(App::kSingleInstanceName, first),
            Platform::LockOutcome::kAcquired);
  const auto result = Start();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

// A lock that cannot be taken for another reason than a running instance
// (here its folder is open to every user) ends the program with the
// reason, not silently.
TEST_F(AssistantProgramTest, LockThatCannotBeTakenIsSaid) {
  ScopedVariable display("DISPLAY", ":4099");
  ScopedVariable no_runtime("XDG_RUNTIME_DIR", nullptr);
  ScopedVariable cache("XDG_CACHE_HOME", (temp_ / "cache").c_str());
  std::filesystem::create_directories(temp_ / "cache");
  const auto folder = Platform::PrivateFolderIn(temp_ / "cache");
  ASSERT_TRUE(folder.has_value());
  std::filesystem::permissions(*folder, std::filesystem::perms::all);
  const auto result = Start();
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("cannot take its single-instance lock"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find(folder->string()), std::string::npos) << result.err;
}

TEST_F(AssistantProgramTest, UnknownOptionIsAUsageError) {
  const auto result = RunProcess(VLM_ASSISTANT_PROGRAM, {"--frobnicate"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("unknown option --frobnicate"), std::string::npos) << result.err;
}

struct OptionsCase {
  std::vector<std::string> argv;
  bool automation;
  std::optional<std::string> root;
  std::vector<std::string> process_arguments;
  std::optional<std::string> report_ready = std::nullopt;
  std::optional<std::string> report_shown = std::nullopt;
};

class ProgramOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ProgramOptionsTest, SeparatesOptionsFromTheArgument) {
  std::string error;
  const auto options = ParseProgramOptions(GetParam().argv, error);
  ASSERT_TRUE(options.has_value()) << error;
  EXPECT_EQ(options->automation, GetParam().automation);
  EXPECT_EQ(options->root, GetParam().root);
  EXPECT_EQ(options->process_arguments, GetParam().process_arguments);
  EXPECT_EQ(options->report_ready, GetParam().report_ready);
  EXPECT_EQ(options->report_shown, GetParam().report_shown);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ProgramOptionsTest,
    ::testing::Values(
        OptionsCase{{"/p/VlmAssistant"}, false, std::nullopt, {"/p/VlmAssistant"}},
        OptionsCase{{"VlmAssistant", "--automation"}, true, std::nullopt, {"VlmAssistant"}},
        OptionsCase{{"V", "--root", "/r", "Update"}, false, "/r", {"V", "Update"}},
        OptionsCase{{"V", "Update", "--root=/r", "--automation"}, true, "/r", {"V", "Update"}},
        OptionsCase{{"V", "--", "--automation"}, false, std::nullopt, {"V", "--automation"}},
        OptionsCase{{"V", "a", "b"}, false, std::nullopt, {"V", "a", "b"}},
        OptionsCase{{"V", "--report-ready", "3", "x"}, false, std::nullopt, {"V", "x"}, "3"},
        OptionsCase{{"V", "--report-shown", "/p", "--automation"},
                    true,
                    std::nullopt,
                    {"V"},
                    std::nullopt,
                    "/p"}));

TEST(ProgramOptionsErrorTest, RefusesUnknownOptionsAndARootWithoutFolder) {
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"V", "--root"}, std::vector<std::string>{"V", "--x"},
        std::vector<std::string>{"V", "--root="}, std::vector<std::string>{"V", "--report-ready"},
        std::vector<std::string>{"V", "--report-shown"}}) {
    std::string error;
    EXPECT_FALSE(ParseProgramOptions(argv, error).has_value()) << argv.back();
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace Zerapet::Program
