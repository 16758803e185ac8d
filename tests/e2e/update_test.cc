// The assistant's own update through the real window: the page's silent check at start
// finds an imperative update, the box is confirmed, the setup program is downloaded from a
// loopback server, verified and run, and the program starts itself again.
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/digest.h"
#include "tests/e2e/fixture.h"
#include "tests/support/run_process.h"

namespace Zerapet::Testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kControl = "{3C1D2E4F-5A6B-4C7D-8E9F-A0B1C2D3E4F5}";
constexpr const char* kTitle = "Velmora银行网银助手";

// The processes running the program, other than `except`.
std::optional<int> OtherProgramProcess(int except) {
  std::error_code error;
  const fs::path program = fs::canonical(VLM_ASSISTANT_PROGRAM, error);
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::stoi(name);
    if (pid == except) continue;
    std::error_code link_error;
    if (fs::read_symlink(entry.path() / "exe", link_error) == program && !ProcessGone(pid)) {
      return pid;
    }
  }
  return std::nullopt;
}

class UpdateTest : public AssistantTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AssistantTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(PresetOtherUser());
    fs::create_directories(temp_ / "served");
    server_ = ServeFolder(temp_ / "served", temp_.path());
    ASSERT_TRUE(server_.has_value());
  }
  void TearDown() override {
    AssistantTest::TearDown();
    if (restarted_ > 0) {
      kill(restarted_, SIGKILL);
      EXPECT_TRUE(WaitUntil([&] { return ProcessGone(restarted_); }, kDeadline));
    }
  }

  // The update's setup program registers the control that the application information
  // asks for, through vlmctl on the program's root.
  void PublishUpdate(const std::string& md5_override = {}) {
    const std::string setup = "#!/bin/sh\nexec '" + VlmctlPath() + "' --root '" + Root() +
                              "' reg add 'HKLM\\SOFTWARE\\Classes\\CLSID\\" + kControl +
                              "\\InprocServer32' /ve /d 'C:\\Windows\\win.ini' /f /reg:32\n";
    WriteFile(temp_ / "served" / "update_setup.sh", setup);
    WriteFile(Root() + "/drive_c/Windows/win.ini", "[windows]\n");
    const std::string md5 = md5_override.empty() ? DigestHex(1, setup) : md5_override;
    WriteFile(temp_ / "item.xml",
              std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<checkitems>"
                          "<appinfo imperative=\"true\"><detect dtype=\"clsid\">") +
                  kControl + "</detect><installer md5=\"" + md5 + "\">" + server_->address +
                  "update_setup.sh</installer></appinfo></checkitems>\n");
    ASSERT_NO_FATAL_FAILURE(SetSetting("ConfigUrl", "REG_SZ", (temp_ / "item.xml").string()));
  }
  bool ControlRegistered() {
    const auto query =
        RunVlmctl({"--root", Root(), "reg", "query",
                   std::string("HKLM\\SOFTWARE\\Classes\\CLSID\\") + kControl + "\\InprocServer32",
                   "/reg:32"});
    return query.exit_code == 0;
  }
  // The box the program shows beside its window.
  std::optional<XWindowId> WaitForBox() {
    std::optional<XWindowId> box;
    WaitUntil(
        [&] {
          for (const XWindowId candidate : input_.FindWindowsByPid(program_pid())) {
            if (candidate != window()) box = candidate;
          }
          return box.has_value();
        },
        kDeadline);
    return box;
  }

  std::optional<StaticServer> server_;
  int restarted_ = 0;
};

TEST_F(UpdateTest, ConfirmedUpdateIsInstalledAndTheProgramStartsAgain) {
  ASSERT_NO_FATAL_FAILURE(PublishUpdate());
  ASSERT_NO_FATAL_FAILURE(StartSession());
  const auto box = WaitForBox();
  ASSERT_TRUE(box.has_value()) << "no update box";
  EXPECT_EQ(input_.WindowName(*box), kTitle);
  const int first = program_pid();
  ASSERT_TRUE(input_.KeyToWindow(*box, {"Return"}));

  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(first); }, kDeadline)) << "no restart";
  EXPECT_TRUE(ControlRegistered());
  std::optional<int> second;
  ASSERT_TRUE(
      WaitUntil([&] { return (second = OtherProgramProcess(first)).has_value(); }, kDeadline))
      << "the program did not start again";
  restarted_ = *second;
  // The new instance finds the update installed: its silent check shows no box.
  const auto shown = input_.WaitForWindowOfPid(restarted_, kDeadline);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(input_.WindowName(*shown), kTitle);
  LetQuietPeriodPass();
  EXPECT_EQ(input_.WindowCountOfPid(restarted_), 1);
}

TEST_F(UpdateTest, AnUpdateWhoseDigestDoesNotMatchLeavesTheProgramRunning) {
  ASSERT_NO_FATAL_FAILURE(PublishUpdate(std::string(32, '0')));
  ASSERT_NO_FATAL_FAILURE(StartSession());
  const auto box = WaitForBox();
  ASSERT_TRUE(box.has_value()) << "no update box";
  ASSERT_TRUE(input_.KeyToWindow(*box, {"Return"}));
  ASSERT_TRUE(WaitUntil([&] { return input_.WindowCountOfPid(program_pid()) == 1; }, kDeadline));
  LetQuietPeriodPass();
  EXPECT_FALSE(ProcessGone(program_pid()));
  EXPECT_FALSE(ControlRegistered());
  EXPECT_EQ(OtherProgramProcess(program_pid()), std::nullopt);
  EXPECT_EQ(Run("return callc('is_config_loaded');"), true);
}

}  // namespace
}  // namespace Zerapet::Testing
