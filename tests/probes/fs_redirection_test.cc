#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/current_environment.h"
#include "platform/environment_root.h"
#include "platform/path_mapper.h"
#include "probes/wow64.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::System {
namespace {

using Platform::EnvironmentRoot;

// A root made from `profile` and installed as the current environment;
// `process_is_32bit` false turns it into the root of a 64-bit program.
class RootFixture {
 public:
  explicit RootFixture(const std::string& profile, bool process_is_32bit = true) {
    std::string error;
    const auto directory = dir_ / "root";
    auto root = EnvironmentRoot::Create(directory, {profile, false}, &error);
    EXPECT_NE(root, nullptr) << error;
    if (!process_is_32bit) {
      root.reset();
      std::string text = Testing::ReadFile(directory / "machine.json");
      const std::string from = "\"process_is_32bit\": true";
      text.replace(text.find(from), from.size(), "\"process_is_32bit\": false");
      Testing::WriteFile(directory / "machine.json", text);
      root = EnvironmentRoot::Open(directory, &error);
      EXPECT_NE(root, nullptr) << error;
    }
    previous_ = Platform::SetCurrentEnvironment(std::move(root));
  }
  ~RootFixture() { Platform::SetCurrentEnvironment(std::move(previous_)); }

  EnvironmentRoot& root() { return *Platform::CurrentEnvironment(); }
  // Where `windows_path` lies with no redirection at all.
  std::filesystem::path Plain(std::u16string_view windows_path) {
    return *Platform::MapWindowsPath(root().directory(), windows_path);
  }

 private:
  Testing::TempDir dir_;
  std::unique_ptr<EnvironmentRoot> previous_;
};

struct RedirectCase {
  std::u16string path;
  std::u16string redirected;    // seen with redirection on
  std::u16string unredirected;  // seen with it off
};

TEST(FsRedirectionTest, Wow64ProcessSeesSysWow64UnlessExemptOrSwitchedOff) {
  RootFixture fixture("win7-sp1-x64");
  const std::vector<RedirectCase> cases = {
      {u"C:\\Windows\\System32\\kernel32.dll", u"C:\\Windows\\SysWOW64\\kernel32.dll",
       u"C:\\Windows\\System32\\kernel32.dll"},
      {u"c:/windows/system32", u"C:\\Windows\\SysWOW64", u"C:\\Windows\\System32"},
      {u"\\\\?\\C:\\Windows\\System32\\x\\y.dll", u"C:\\Windows\\SysWOW64\\x\\y.dll",
       u"C:\\Windows\\System32\\x\\y.dll"},
      {u"C:\\Windows\\System32\\drivers\\x.sys", u"C:\\Windows\\SysWOW64\\drivers\\x.sys",
       u"C:\\Windows\\System32\\drivers\\x.sys"},
      // Exempt folders.
      {u"C:\\Windows\\System32\\drivers\\etc\\hosts", u"C:\\Windows\\System32\\drivers\\etc\\hosts",
       u"C:\\Windows\\System32\\drivers\\etc\\hosts"},
      {u"C:\\Windows\\System32\\catroot\\a", u"C:\\Windows\\System32\\catroot\\a",
       u"C:\\Windows\\System32\\catroot\\a"},
      {u"C:\\Windows\\System32\\CatRoot2", u"C:\\Windows\\System32\\CatRoot2",
       u"C:\\Windows\\System32\\CatRoot2"},
      {u"C:\\Windows\\System32\\DriverStore\\FileRepository",
       u"C:\\Windows\\System32\\DriverStore\\FileRepository",
       u"C:\\Windows\\System32\\DriverStore\\FileRepository"},
      {u"C:\\Windows\\System32\\LogFiles\\a.log", u"C:\\Windows\\System32\\LogFiles\\a.log",
       u"C:\\Windows\\System32\\LogFiles\\a.log"},
      {u"C:\\Windows\\System32\\spool\\drivers", u"C:\\Windows\\System32\\spool\\drivers",
       u"C:\\Windows\\System32\\spool\\drivers"},
      // Only whole names count.
      {u"C:\\Windows\\System32\\catroots", u"C:\\Windows\\SysWOW64\\catroots",
       u"C:\\Windows\\System32\\catroots"},
      {u"C:\\Windows\\System32x\\a", u"C:\\Windows\\System32x\\a", u"C:\\Windows\\System32x\\a"},
      {u"C:\\Program Files\\a.exe", u"C:\\Program Files\\a.exe", u"C:\\Program Files\\a.exe"},
      // Sysnative is the real System32 either way.
      {u"C:\\Windows\\Sysnative\\kernel32.dll", u"C:\\Windows\\System32\\kernel32.dll",
       u"C:\\Windows\\System32\\kernel32.dll"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixture.root().MapPath(c.path), fixture.Plain(c.redirected))
        << std::string(c.path.begin(), c.path.end());
  }
  ASSERT_TRUE(DisableFsRedirection());
  for (const auto& c : cases) {
    EXPECT_EQ(fixture.root().MapPath(c.path), fixture.Plain(c.unredirected))
        << std::string(c.path.begin(), c.path.end());
  }
  // Redirection belongs to the thread: another thread still sees SysWOW64.
  std::optional<std::filesystem::path> seen_elsewhere;
  std::thread([&] { seen_elsewhere = fixture.root().MapPath(u"C:\\Windows\\System32"); }).join();
  EXPECT_EQ(seen_elsewhere, fixture.Plain(u"C:\\Windows\\SysWOW64"));
  ASSERT_TRUE(RevertFsRedirection());
  EXPECT_EQ(fixture.root().MapPath(u"C:\\Windows\\System32"),
            fixture.Plain(u"C:\\Windows\\SysWOW64"));
}

TEST(FsRedirectionTest, RevertRestoresTheStateBeforeDisable) {
  RootFixture fixture("win7-sp1-x64");
  ASSERT_TRUE(DisableFsRedirection());
  ASSERT_TRUE(RevertFsRedirection());
  ASSERT_TRUE(RevertFsRedirection());  // the slot still says "on"
  EXPECT_EQ(fixture.root().MapPath(u"C:\\Windows\\System32"),
            fixture.Plain(u"C:\\Windows\\SysWOW64"));
}

TEST(FsRedirectionTest, NativeProcessesAndMachinesAreNeverRedirected) {
  for (const auto& [profile, process_is_32bit] :
       std::vector<std::pair<std::string, bool>>{{"win7-sp1-x64", false}, {"xp-sp3-x86", true}}) {
    RootFixture fixture(profile, process_is_32bit);
    EXPECT_FALSE(IsRunningUnderWow64()) << profile;
    EXPECT_FALSE(DisableFsRedirection()) << profile;
    EXPECT_FALSE(RevertFsRedirection()) << profile;
    for (const std::u16string path :
         {u"C:\\Windows\\System32\\kernel32.dll", u"C:\\WINDOWS\\system32\\kernel32.dll"}) {
      EXPECT_EQ(fixture.root().MapPath(path), fixture.Plain(path)) << profile;
    }
  }
}

}  // namespace
}  // namespace Zerapet::System
