/*
 * Starts real child processes through LaunchCommandLine, ShellRun, OpenUrlInIE and the open_ie
 * command, and checks what they answer and what the child received. The programs are small shell
 * scripts stored under Windows paths in an environment root made for the test; they write their
 * arguments to a file and exit with a chosen code. A test therefore compares two things: the
 * returned number and the recorded file. The current environment and the process's environment
 * variables are shared state, so the fixture and the scoped guards put both back when a test ends.
 */
#include "probes/launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "app/command_table.h"
#include "app/commands/probe_commands.h"
#include "common/utf.h"
#include "platform/current_environment.h"
#include "platform/environment_root.h"
#include "platform/path_mapper.h"
#include "platform/process_launch.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::System {
namespace {

namespace fs = std::filesystem;

// Sets (or, with nothing, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string before setenv below, which may invalidate the pointer getenv returned.
    // An unset variable leaves old_ empty, which differs from one set to an empty text.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, at the wrong moment.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Not copied, so the name must outlive the guard; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

// Waits (bounded) until `file` exists, as a started program writes it.
bool WaitForFile(const fs::path& file) {
  // 1000 tries 10 ms apart give up after about ten seconds.
  for (int i = 0; i < 1000; ++i) {
    if (fs::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Mode 0755. Execution by others matters when a script is started under another user id.
void MakeExecutable(const fs::path& file) {
  fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

class LaunchTest : public testing::Test {
 protected:
  void SetUp() override { UseProfile("win7-sp1-x64"); }
  void TearDown() override { Platform::SetCurrentEnvironment(std::move(previous_)); }

  // Makes a root in a folder named after the profile, so a test may switch profiles and get a
  // separate tree. The first environment replaced is kept in previous_ for TearDown; a test root
  // replaced later is dropped on return.
  void UseProfile(const std::string& profile) {
    std::string error;
    auto root = Platform::EnvironmentRoot::Create(dir_ / profile, {profile, false}, &error);
    ASSERT_NE(root, nullptr) << error;
    auto replaced = Platform::SetCurrentEnvironment(std::move(root));
    if (!previous_) previous_ = std::move(replaced);
  }

  // Gives the host file behind a Windows path in the current root, so call it after UseProfile.
  // The path must be mappable, as the result is dereferenced unchecked.
  fs::path Host(std::u16string_view windows_path) {
    return *Platform::MapWindowsPath(Platform::CurrentEnvironment()->directory(), windows_path);
  }

  // A script at `windows_path` (no redirection) that writes its arguments,
  // one a line, to out/NAME and exits with `code`.
  std::string WriteRecorder(std::u16string_view windows_path, const std::string& name, int code) {
    const fs::path out = dir_ / "out" / name;
    const fs::path file = Host(windows_path);
    // The script writes to a .part file and renames it, so a waiting test sees the output complete
    // or not at all.
    Testing::WriteFile(file, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out.string() +
                                 ".part'\nmv '" + out.string() + ".part' '" + out.string() +
                                 "'\nexit " + std::to_string(code) + "\n");
    MakeExecutable(file);
    // The shell's redirection does not create folders, so this one must exist before the script
    // runs.
    fs::create_directories(dir_ / "out");
    return out.string();
  }

  // A fake xdg-open in bin/ that records the address it is given.
  fs::path InstallFakeOpener() {
    const fs::path opener = dir_ / "bin" / "xdg-open";
    const fs::path out = dir_ / "out" / "opened";
    // Exit code 3 lets a test tell the opener's own answer from a plain 0.
    Testing::WriteFile(opener, "#!/bin/sh\nprintf '%s' \"$1\" > '" + out.string() + ".part'\nmv '" +
                                   out.string() + ".part' '" + out.string() + "'\nexit 3\n");
    MakeExecutable(opener);
    fs::create_directories(dir_ / "out");
    return out;
  }

  // The fake's folder comes first so it hides a real xdg-open; the rest of PATH stays because the
  // scripts need mv.
  std::string PathWithBin() {
    const char* old = std::getenv("PATH");
    return (dir_ / "bin").string() + ":" + (old != nullptr ? old : "/usr/bin:/bin");
  }

  Testing::TempDir dir_;
  std::unique_ptr<Platform::EnvironmentRoot> previous_;
};

// The quoted path matches despite its different case, \" becomes a literal quote, and $(touch x)
// arrives as the two words "$(touch" and "x", since no shell interprets the line. The first flag
// asks to wait for the exit code, the second to start as the desktop user.
TEST_F(LaunchTest, RunsTheProgramWithWindowsSplitArgumentsAndAnswersItsExitCode) {
  const auto out = WriteRecorder(u"C:\\Program Files\\Tool\\run.exe", "args", 7);
  EXPECT_EQ(
      LaunchCommandLine(u"\"c:\\program files\\TOOL\\run.exe\" a \"b c\" d\\\"e $(touch x) ; |",
                        true, false),
      7);
  EXPECT_EQ(Testing::ReadFile(out), "a\nb c\nd\"e\n$(touch\nx)\n;\n|\n");
}

TEST_F(LaunchTest, NotWaitingAnswersZeroOnceStarted) {
  const auto out = WriteRecorder(u"C:\\Tools\\run.exe", "later", 9);
  EXPECT_EQ(LaunchCommandLine(u"C:\\Tools\\run.exe one", false, false), 0);
  // The launch returned without waiting, so the output may not be there yet.
  ASSERT_TRUE(WaitForFile(out));
  EXPECT_EQ(Testing::ReadFile(out), "one\n");
}

TEST_F(LaunchTest, TheProgramPathIsRedirectedLikeEveryFileAccess) {
  // Stored directly in SysWOW64, where a 32-bit process asking for System32 ends up.
  const auto out = WriteRecorder(u"C:\\Windows\\SysWOW64\\tool.exe", "wow", 4);
  EXPECT_EQ(LaunchCommandLine(u"C:\\Windows\\System32\\tool.exe", true, false), 4);
  EXPECT_TRUE(fs::exists(out));
}

TEST_F(LaunchTest, CommandLinesUpTo519CharactersRun) {
  WriteRecorder(u"C:\\T\\r.exe", "long", 0);
  std::u16string line = u"C:\\T\\r.exe ";
  // The prefix takes 11 characters, so kMaxCommandLine - 11 x's fill the line exactly to the
  // limit; one more is refused.
  line.append(kMaxCommandLine - line.size(), u'x');
  EXPECT_EQ(LaunchCommandLine(line, true, false), 0);
  EXPECT_EQ(LaunchCommandLine(line + u"x", true, false), -1);
}

TEST_F(LaunchTest, FailsForWhatCannotRun) {
  WriteRecorder(u"C:\\Tools\\run.exe", "never", 0);
  Testing::WriteFile(Host(u"C:\\Tools\\plain.txt"), "not a program\n");
  // The explicit length 4 keeps the trailing NUL byte, which a conversion from the bare literal
  // would drop.
  Testing::WriteFile(Host(u"C:\\Tools\\win.exe"), std::string("MZ\x90\0", 4));
  MakeExecutable(Host(u"C:\\Tools\\win.exe"));
  fs::create_directories(Host(u"C:\\Tools\\folder.exe"));
  ScopedEnv path("PATH", (dir_ / "bin").string());  // no wine
  for (const std::u16string line :
       {u"", u"   ", u"C:\\Tools\\missing.exe", u"run.exe", u"Tools\\run.exe",
        u"\\\\server\\share\\run.exe", u"C:\\Tools\\run.exe;", u"C:\\Tools\\plain.txt",
        u"C:\\Tools\\win.exe", u"C:\\Tools\\folder.exe"}) {
    EXPECT_EQ(LaunchCommandLine(line, true, false), -1) << Utf16ToUtf8(line);
  }
  // The recorder was never started, not even for the bare name "run.exe" or for the path with ";"
  // stuck to it.
  EXPECT_FALSE(fs::exists(dir_ / "out" / "never"));
}

TEST_F(LaunchTest, AsDesktopUserNeedsAUserWhenRunningAsRoot) {
  if (!Platform::RunningAsRoot()) GTEST_SKIP() << "needs root";
  // Mode 0755 lets the other user pass through the temporary folder; out/ is opened for writing
  // below so that user can record its id.
  fs::permissions(dir_.path(), fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  const fs::path out = dir_ / "out" / "uid";
  Testing::WriteFile(Host(u"C:\\Tools\\whoami.exe"), "#!/bin/sh\nid -u > '" + out.string() + "'\n");
  MakeExecutable(Host(u"C:\\Tools\\whoami.exe"));
  fs::create_directories(dir_ / "out");
  fs::permissions(dir_ / "out", fs::perms::all);
  // Cleared for the whole test, so that SUDO_UID alone decides whether a desktop user is known.
  ScopedEnv pkexec("PKEXEC_UID", std::nullopt);
  {
    ScopedEnv sudo_uid("SUDO_UID", std::nullopt);
    EXPECT_EQ(LaunchCommandLine(u"C:\\Tools\\whoami.exe", true, true), -1);
  }
  ScopedEnv sudo_uid("SUDO_UID", "65534");
  ScopedEnv sudo_gid("SUDO_GID", "65534");
  EXPECT_EQ(LaunchCommandLine(u"C:\\Tools\\whoami.exe", true, true), 0);
  EXPECT_EQ(Testing::ReadFile(out), "65534\n");
}

TEST_F(LaunchTest, AsDesktopUserOnXpStartsNormally) {
  // Must come before WriteRecorder, which writes into the current root. With no user variable set,
  // the desktop-user flag still gives the script's own code 5.
  UseProfile("xp-sp3-x86");
  const auto out = WriteRecorder(u"C:\\Tools\\run.exe", "xp", 5);
  ScopedEnv sudo_uid("SUDO_UID", std::nullopt);
  ScopedEnv pkexec("PKEXEC_UID", std::nullopt);
  EXPECT_EQ(LaunchCommandLine(u"C:\\Tools\\run.exe", true, true), 5);
}

TEST_F(LaunchTest, ShellRunOpensAddressesWithTheDefaultHandler) {
  const fs::path opened = InstallFakeOpener();
  {
    ScopedEnv path("PATH", PathWithBin());
    EXPECT_EQ(ShellRun(u"https://bank.example/a?b=1", u"", false, true), 3);
    EXPECT_EQ(Testing::ReadFile(opened), "https://bank.example/a?b=1");
  }
  // The folder is never created, so no opener can be found.
  ScopedEnv path("PATH", (dir_ / "empty").string());
  EXPECT_EQ(ShellRun(u"https://bank.example/", u"", false, true), -1);
}

TEST_F(LaunchTest, ShellRunStartsFilesAsProcesses) {
  const auto out = WriteRecorder(u"C:\\Program Files\\Tool\\run.exe", "shell", 6);
  EXPECT_EQ(ShellRun(u"C:\\Program Files\\Tool\\run.exe", u"x \"y z\"", true, true), 6);
  EXPECT_EQ(Testing::ReadFile(out), "x\ny z\n");
  // Otherwise the wait below would be satisfied by the first run's file.
  fs::remove(out);
  // Without waiting there is no exit code and ShellRun answers -1 even though the program starts,
  // as the file then shows.
  EXPECT_EQ(ShellRun(u"C:\\Program Files\\Tool\\run.exe", u"later", false, false), -1);
  ASSERT_TRUE(WaitForFile(out));
  EXPECT_EQ(ShellRun(u"C:\\Program Files\\Tool\\missing.exe", u"", false, true), -1);
}

TEST_F(LaunchTest, OpenUrlInIERunsTheInstalledLauncher) {
  const fs::path opened = InstallFakeOpener();
  ScopedEnv path("PATH", PathWithBin());
  ScopedEnv sudo_uid("SUDO_UID", "0");  // as root: the desktop user is root itself
  ScopedEnv sudo_gid("SUDO_GID", "0");
  // Success means the launcher started; the opener's exit code 3 does not show in the answer.
  EXPECT_EQ(OpenUrlInIE(u"https://bank.example/"), hresult::kOk);
  ASSERT_TRUE(WaitForFile(opened));
  EXPECT_EQ(Testing::ReadFile(opened), "https://bank.example/");
}

TEST_F(LaunchTest, OpenUrlInIEFailsWhenTheBrowserCannotStart) {
  fs::remove(Host(u"C:\\Program Files\\Internet Explorer\\iexplore.exe"));
  fs::remove(Host(u"C:\\Program Files (x86)\\Internet Explorer\\iexplore.exe"));
  // The App Paths entry still names the missing file.
  EXPECT_EQ(OpenUrlInIE(u"https://bank.example/"), hresult::kFail);
}

TEST_F(LaunchTest, OpenIeCommandRunsTheLauncherOfProgramFiles) {
  const fs::path opened = InstallFakeOpener();
  ScopedEnv path("PATH", PathWithBin());
  App::CommandTable table;
  App::CommandBindings bindings;
  App::BindProbeCommands(bindings);
  const Variant result =
      App::ExecuteCommand(table, bindings, nullptr, Variant::BStr(u"open_ie"),
                          Variant::BStr(u"https://bank.example/"), Variant(), Variant(), Variant());
  // The command's result is empty, so the opener's file is the evidence that the launcher ran.
  EXPECT_EQ(result.type(), VariantType::kEmpty);
  ASSERT_TRUE(WaitForFile(opened));
  EXPECT_EQ(Testing::ReadFile(opened), "https://bank.example/");
}

TEST_F(LaunchTest, EveryProfileInstallsTheLauncher) {
  for (const std::string profile :
       {"win2000-sp4-x86", "xp-sp3-x86", "xp-sp3-x86-home", "server2003-sp2-x64-enterprise",
        "vista-sp2-x86", "win81-x86-pro", "server2012r2-x64", "win10-x64-pro"}) {
    UseProfile(profile);
    const fs::path opened = InstallFakeOpener();
    // Removes the previous profile's output, which would end the wait too early; the profile name
    // in the address also keeps the rounds apart.
    fs::remove(opened);
    ScopedEnv path("PATH", PathWithBin());
    ScopedEnv sudo_uid("SUDO_UID", "0");
    ScopedEnv sudo_gid("SUDO_GID", "0");
    EXPECT_EQ(OpenUrlInIE(u"https://bank.example/" + Utf8ToUtf16(profile)), hresult::kOk)
        << profile;
    ASSERT_TRUE(WaitForFile(opened)) << profile;
    EXPECT_EQ(Testing::ReadFile(opened), "https://bank.example/" + profile);
  }
}

}  // namespace
}  // namespace Zerapet::System
