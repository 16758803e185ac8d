// Installers and uninstallers of items against loopback HTTP(S) servers,
// with setup programs that are real scripts run as real processes in a real
// environment root; the installation of items and its edge cases.
#include "engine/item_install.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/digest.h"
#include "common/utf.h"
#include "engine/check_fix.h"
#include "engine/download_notify.h"
#include "engine/installer_rules.h"
#include "engine/item_installation.h"
#include "tests/engine/check_fix_test_support.h"
#include "tests/engine/installer_test_support.h"
#include "tests/support/scoped_variable.h"

namespace Zerapet::Assistant {
namespace {

using Platform::RegistryRoot;
using Testing::Entry;
using Testing::kControl;
using Testing::kRecordingSetup;
using Testing::RegisteringSetup;
using Testing::ServedFiles;
using Zerapet::Testing::ReadFile;
using Zerapet::Testing::WriteFile;

constexpr char kAbcMd5[] = "900150983cd24fb0d6963f7d28e17f72";

// The progress records of the last download, as the callback received them.
std::vector<Network::DownloadProgress> received_progress;
void RecordProgress(const Network::DownloadProgress* progress) {
  received_progress.push_back(*progress);
}

class ItemInstallTest : public Testing::CheckFixFixture {
 protected:
  void SetUp() override {
    Testing::CheckFixFixture::SetUp();
    ASSERT_TRUE(ServedFiles::plain->running() && ServedFiles::secure->running());
    received_progress.clear();
  }

  static std::string HttpsUrl(const std::string& name) { return ServedFiles::HttpsUrl(name); }
  static std::string HttpUrl(const std::string& name) { return ServedFiles::HttpUrl(name); }
  // The host path of a file in the download folder.
  std::filesystem::path Downloaded(const std::string& name) {
    const auto windows = DownloadFolderPath("x/" + name);
    EXPECT_TRUE(windows.has_value());
    return windows ? root().MapPath(*windows).value_or("") : std::filesystem::path();
  }
  // The arguments the recording setup program was run with; nothing when it
  // did not run.
  std::optional<std::string> RanWith() {
    const std::filesystem::path ran = Downloaded("ran.txt");
    if (!std::filesystem::exists(ran)) return std::nullopt;
    return ReadFile(ran);
  }
  std::size_t DownloadFolderEntries() {
    const std::filesystem::path folder = Downloaded("x").parent_path();
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
  }

  ItemInstall install_;
};

TEST_F(ItemInstallTest, DownloadsVerifiesAndRunsTheCommandWithTheQuotedFile) {
  ServedFiles::Serve("setup.sh", kRecordingSetup);
  ConfigEntry entry = Entry(HttpsUrl("setup.sh"),
                            {{"md5", DigestHex(1, kRecordingSetup)}, {"command", "\"%1\" /S"}});
  SetDownloadNotify(entry, {&RecordProgress, -1});

  EXPECT_EQ(install_.Check(entry), 2);
  EXPECT_EQ(install_.Fix(entry), 2);
  EXPECT_EQ(RanWith(), "/S\n");
  EXPECT_EQ(ReadFile(Downloaded("setup.sh")), kRecordingSetup);
  // The callback saw the download to its end, with the context handed back.
  ASSERT_FALSE(received_progress.empty());
  EXPECT_TRUE(received_progress.back().ok);
  EXPECT_EQ(received_progress.back().percent, 100U);
  EXPECT_EQ(received_progress.back().parameter, 0xFFFFFFFFU);
}

TEST_F(ItemInstallTest, FileAlreadyThereAndMatchingIsRunWithoutDownload) {
  // The server has no such file: a download would fail.
  WriteFile(Downloaded("kept.sh"), kRecordingSetup);
  ConfigEntry entry = Entry(HttpUrl("kept.sh"), {{"md5", DigestHex(1, kRecordingSetup)},
                                                 {"parameter", "/quiet /norestart"}});
  SetDownloadNotify(entry, {&RecordProgress, 0});
  EXPECT_EQ(install_.Fix(entry), 2);
  EXPECT_TRUE(received_progress.empty());
  EXPECT_EQ(RanWith(), "/quiet\n/norestart\n");
}

TEST_F(ItemInstallTest, WithoutCommandOrParameterTheSetupRunsWithNoArguments) {
  ServedFiles::Serve("plain.sh", kRecordingSetup);
  ConfigEntry entry = Entry(HttpsUrl("plain.sh"));  // https: no digest needed
  EXPECT_EQ(install_.Fix(entry), 2);
  EXPECT_EQ(RanWith(), "\n");
}

TEST_F(ItemInstallTest, ADownloadWithTheWrongDigestIsNeverRun) {
  ServedFiles::Serve("tampered.sh", kRecordingSetup);
  for (const auto& digest :
       {Testing::Attributes{{"md5", kAbcMd5}}, Testing::Attributes{{"sha1", std::string(40, 'A')}},
        Testing::Attributes{{"md5", DigestHex(1, kRecordingSetup)},
                            {"sha1", std::string(40, '0')}}}) {
    ConfigEntry entry = Entry(HttpsUrl("tampered.sh"), digest);
    EXPECT_EQ(install_.Fix(entry), -2);
    EXPECT_EQ(RanWith(), std::nullopt);
  }
}

TEST_F(ItemInstallTest, DigestsMatchInAnyCase) {
  ServedFiles::Serve("upper.sh", kRecordingSetup);
  std::string md5 = DigestHex(1, kRecordingSetup);
  for (char& c : md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ConfigEntry entry =
      Entry(HttpUrl("upper.sh"), {{"md5", md5}, {"sha1", DigestHex(2, kRecordingSetup)}});
  EXPECT_EQ(install_.Fix(entry), 2);
  EXPECT_EQ(RanWith(), "\n");
}

TEST_F(ItemInstallTest, FailedDownloadsAnswerFailure) {
  // 404, and a server that is not there.
  for (const std::string& address :
       {HttpsUrl("missing.sh"), std::string("https://127.0.0.1:1/files/setup.sh")}) {
    ConfigEntry entry = Entry(address, {{"md5", kAbcMd5}});
    EXPECT_EQ(install_.Fix(entry), -2) << address;
  }
  EXPECT_EQ(RanWith(), std::nullopt);
}

// Refused before anything is downloaded or run.
TEST_F(ItemInstallTest, HostileNamesDigestsAndPlainAddressesChangeNothing) {
  ServedFiles::Serve("setup.sh", kRecordingSetup);
  const std::string md5 = DigestHex(1, kRecordingSetup);
  const std::vector<ConfigEntry> entries = {
      Entry(HttpsUrl(".."), {{"md5", md5}}),
      Entry(HttpsUrl(""), {{"md5", md5}}),
      Entry(HttpsUrl("..\\..\\..\\Windows\\setup.sh"), {{"md5", md5}}),
      Entry(HttpsUrl("C:setup.sh"), {{"md5", md5}}),
      Entry(HttpsUrl("setup.sh."), {{"md5", md5}}),
      Entry(HttpsUrl("setup.sh?x=\"a"), {{"md5", md5}}),
      Entry(HttpsUrl("setup.sh"), {{"md5", "not a digest"}}),
      Entry(HttpsUrl("setup.sh"), {{"md5", md5 + "00"}}),
      Entry(HttpsUrl("setup.sh"), {{"sha1", md5}}),
      // Without a digest only an https address is trusted.
      Entry(HttpUrl("setup.sh")),
  };
  for (ConfigEntry entry : entries) EXPECT_EQ(install_.Fix(entry), -2) << entry.text;
  EXPECT_EQ(DownloadFolderEntries(), 0U);
  EXPECT_EQ(RanWith(), std::nullopt);
}

TEST_F(ItemInstallTest, ASetupThatNeverEndsIsEndedWithWhatItStarted) {
  const std::string setup =
      "#!/bin/sh\nsleep 600 &\necho $! > \"$(dirname \"$0\")/child.txt\"\nwait\n"
      "echo done > \"$(dirname \"$0\")/ran.txt\"\n";
  ServedFiles::Serve("endless.sh", setup);
  ItemInstall limited(std::chrono::milliseconds(300));
  ConfigEntry entry = Entry(HttpsUrl("endless.sh"), {{"md5", DigestHex(1, setup)}});
  EXPECT_EQ(limited.Fix(entry), -2);
  EXPECT_EQ(RanWith(), std::nullopt);
  const std::string child = ReadFile(Downloaded("child.txt"));
  ASSERT_FALSE(child.empty());
  // The child was killed with the group: it ends (gone, or a zombie where
  // nothing reaps it) once the signal is delivered, without its 600 s.
  const std::filesystem::path status =
      std::filesystem::path("/proc") / child.substr(0, child.find('\n')) / "stat";
  const auto ended = [&] {
    std::error_code error;
    if (!std::filesystem::exists(status, error)) return true;
    const std::string stat = ReadFile(status);
    return stat.empty() || stat.find(") Z") != std::string::npos;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ended() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(ended());
}

// Commands run only programs of the emulated machine, never through a shell:
// one naming anything else, or too long to launch, runs nothing.
TEST_F(ItemInstallTest, CommandsOutsideTheMachineRunNothing) {
  ServedFiles::Serve("setup.sh", kRecordingSetup);
  const std::string marker = (dir() / "escaped").string();
  const std::vector<std::string> commands = {
      "/bin/sh -c \"touch " + marker + "\"",
      "C:\\..\\..\\..\\..\\bin\\sh -c \"touch " + marker + "\"",
      "cmd.exe /c \"%1\"",
      "\"%1\" & touch " + marker,
      "\"%1\" " + std::string(600, 'x'),
  };
  for (const std::string& command : commands) {
    ConfigEntry entry =
        Entry(HttpsUrl("setup.sh"), {{"md5", DigestHex(1, kRecordingSetup)}, {"command", command}});
    const CheckResult result = install_.Fix(entry);
    if (command.starts_with("\"%1\" &")) {
      // No shell: "&" and the rest are the setup program's own arguments.
      EXPECT_EQ(result, 2);
      EXPECT_EQ(RanWith(), "&\ntouch\n" + marker + "\n");
    } else {
      EXPECT_EQ(result, -2) << command;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(InstallerRulesTest, CommandLineReplacesTheQuotedPlaceholderFirst) {
  struct Case {
    std::u16string_view command;
    std::u16string_view line;
  };
  constexpr std::u16string_view kQuoted = u"\"C:\\D\\s.exe\"";
  const Case cases[] = {
      {u"\"%1\" /S", u"\"C:\\D\\s.exe\" /S"},
      {u"%1 /S", u"\"C:\\D\\s.exe\" /S"},
      {u"run.exe %1 \"%1\"", u"run.exe %1 \"C:\\D\\s.exe\""},
      {u"run.exe \"%1 /x", u"run.exe \"\"C:\\D\\s.exe\" /x"},
      {u"run.exe /S", u"run.exe /S"},
      {u"%1%1", u"\"C:\\D\\s.exe\"%1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InstallerCommandLine(c.command, kQuoted), c.line) << Utf16ToUtf8(c.command);
  }
}

TEST(InstallerRulesTest, DownloadNamesStayInTheFolder) {
  EXPECT_EQ(DownloadFileName("https://a.cn/x/setup.exe"), u"setup.exe");
  EXPECT_EQ(DownloadFileName("setup.exe"), u"setup.exe");
  EXPECT_EQ(DownloadFileName("https://a.cn/控件 2.exe"), u"控件 2.exe");
  for (const std::string_view refused :
       {"https://a.cn/", "https://a.cn/.", "https://a.cn/..", "https://a.cn/a\\b.exe",
        "https://a.cn/a:b", "https://a.cn/a*.exe", "https://a.cn/a|b", "https://a.cn/a<b>",
        "https://a.cn/a.exe ", "https://a.cn/a\tb", "https://a.cn/..."}) {
    EXPECT_EQ(DownloadFileName(refused), std::nullopt) << refused;
  }
  EXPECT_EQ(DownloadFileName("https://a.cn/" + std::string(256, 'a')), std::nullopt);
}

TEST(DownloadNotifyTest, CallbackAndContextTravelAsDecimalNumbers) {
  ConfigEntry entry;
  EXPECT_EQ(ReadDownloadNotify(entry).callback, nullptr);
  SetDownloadNotify(entry, {&RecordProgress, -2});
  EXPECT_EQ(entry.GetAttribute("<para>"), "18446744073709551614");
  EXPECT_EQ(ReadDownloadNotify(entry).callback, &RecordProgress);
  EXPECT_EQ(ReadDownloadNotify(entry).context, -2);
  entry.attributes.Set("<downloadnotify>", "12x");
  EXPECT_EQ(ReadDownloadNotify(entry).callback, nullptr);
}

// ---- Uninstallers ------------------------------------------------------------

class ItemUninstallTest : public Testing::CheckFixFixture {
 protected:
  void SetUp() override {
    Testing::CheckFixFixture::SetUp();
    WriteWindowsFile(kUninstaller, kRecordingSetup);
    std::filesystem::permissions(*root().MapPath(kUninstaller), std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
  }
  void RegisterUninstaller(RegistryRoot registry_root, std::uint32_t view, std::u16string command) {
    Platform::RegistryKey key = CreateKey(registry_root, kKey, view);
    key.SetString(u"UninstallString", command);
  }
  std::optional<std::string> RanWith() {
    const auto ran = root().MapPath(u"C:\\Zerapet\\ran.txt");
    if (!ran || !std::filesystem::exists(*ran)) return std::nullopt;
    return ReadFile(*ran);
  }

  static constexpr std::u16string_view kUninstaller = u"C:\\Zerapet\\uninst.sh";
  static constexpr std::u16string_view kKey =
      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZerapetCtrl";
  ItemUninstall uninstall_;
};

TEST_F(ItemUninstallTest, RegidUnderTheUserOnlyIsFound) {
  RegisterUninstaller(RegistryRoot::kCurrentUser, 0, u"C:\\Zerapet\\uninst.sh /user");
  ConfigEntry entry = Entry("ZerapetCtrl", {{"type", "regid"}});
  EXPECT_EQ(uninstall_.Check(entry), 2);
  EXPECT_EQ(uninstall_.Fix(entry), 2);
  EXPECT_EQ(RanWith(), "/user\n");
}

TEST_F(ItemUninstallTest, RegidPicksTheRegistryViewByBit) {
  RegisterUninstaller(RegistryRoot::kLocalMachine, Platform::reg_access::kWow64_64Key,
                      u"C:\\Zerapet\\uninst.sh /wide");
  RegisterUninstaller(RegistryRoot::kLocalMachine, Platform::reg_access::kWow64_32Key,
                      u"C:\\Zerapet\\uninst.sh /narrow");
  ConfigEntry wide = Entry("ZerapetCtrl", {{"type", "regid"}, {"bit", "64"}});
  EXPECT_EQ(uninstall_.Fix(wide), 2);
  EXPECT_EQ(RanWith(), "/wide\n");
  ConfigEntry narrow = Entry("ZerapetCtrl", {{"type", "regid"}});
  EXPECT_EQ(uninstall_.Fix(narrow), 2);
  EXPECT_EQ(RanWith(), "/narrow\n");
}

TEST_F(ItemUninstallTest, CmdExpandsVariables) {
  ConfigEntry entry = Entry("%SystemDrive%\\Zerapet\\uninst.sh /cmd", {{"type", "cmd"}});
  EXPECT_EQ(uninstall_.Fix(entry), 2);
  EXPECT_EQ(RanWith(), "/cmd\n");
}

TEST_F(ItemUninstallTest, NoCommandAnswersFailure) {
  CreateKey(RegistryRoot::kLocalMachine, kKey);  // without "UninstallString"
  const std::vector<ConfigEntry> entries = {
      Entry("ZerapetCtrl", {{"type", "regid"}}),
      Entry("NoSuchProduct", {{"type", "regid"}}),
      Entry("C:\\Zerapet\\uninst.sh", {{"type", "exe"}}),
      Entry("", {{"type", "cmd"}}),
      Entry("C:\\Zerapet\\missing.sh", {{"type", "cmd"}}),
  };
  for (ConfigEntry entry : entries) EXPECT_EQ(uninstall_.Fix(entry), -2) << entry.text;
  EXPECT_EQ(RanWith(), std::nullopt);
}

// ---- The installation of items ------------------------------------------------

class ItemInstallationTest : public ItemInstallTest {
 protected:
  void SetUp() override {
    ItemInstallTest::SetUp();
    vlm_root_.emplace("VLM_ROOT", (dir() / "root").c_str());
  }
  CheckItem ControlItem(const std::string& setup_md5) {
    CheckItem item;
    item.installers.push_back(Entry(HttpsUrl("control_setup.sh"), {{"md5", setup_md5}}));
    item.detect.push_back(Entry(kControl, {{"dtype", "clsid"}}));
    item.detect.push_back(
        Entry("HKCU\\Software\\Zerapet\\Installed",
              {{"dtype", "registry"}, {"type", "reg_dword"}, {"name", "Done"}, {"value", "1"}}));
    return item;
  }
  std::string ServeRegisteringSetup() {
    const std::u16string server = *DownloadFolderPath("x/control.dll");
    const std::string setup = RegisteringSetup(server);
    ServedFiles::Serve("control_setup.sh", setup);
    return DigestHex(1, setup);
  }
  bool DoneValueSet() {
    return ReadValue(RegistryRoot::kCurrentUser, u"Software\\Zerapet\\Installed", u"Done").data ==
           Testing::DwordBytes(1);
  }

 private:
  std::optional<Zerapet::Testing::ScopedVariable> vlm_root_;
};

TEST_F(ItemInstallationTest, InstallersRunThenFailingDetectEntriesAreRepaired) {
  CheckItem item = ControlItem(ServeRegisteringSetup());
  EXPECT_EQ(RunItemCheck(item, false), -2);
  EXPECT_EQ(RunItemInstall(item, &RecordProgress, 7), 2);
  EXPECT_EQ(item.installers[0].status, 2);
  EXPECT_EQ(item.installers[0].GetAttribute("<para>"), "7");
  EXPECT_EQ(item.detect[0].status, 2);  // registered by the setup program
  EXPECT_EQ(item.detect[1].status, 2);  // repaired by the registry fix
  EXPECT_TRUE(DoneValueSet());
  EXPECT_EQ(received_progress.back().parameter, 7U);
  EXPECT_EQ(RunItemCheck(item, false), 2);
}

TEST_F(ItemInstallationTest, AControlStillMissingEndsTheInstallation) {
  ServeRegisteringSetup();
  CheckItem item = ControlItem(kAbcMd5);  // the setup program does not match: never run
  EXPECT_EQ(RunItemInstall(item, nullptr, 0), -1);
  EXPECT_EQ(item.installers[0].status, -2);
  EXPECT_FALSE(DoneValueSet());  // the later entry is not repaired
}

TEST_F(ItemInstallationTest, DetectEntriesOfUnknownTypeAreSkipped) {
  CheckItem item;
  item.detect.push_back(Entry("x", {{"dtype", "nosuchtype"}}));
  item.detect.push_back(
      Entry("HKCU\\Software\\Zerapet\\Installed",
            {{"dtype", "registry"}, {"type", "reg_dword"}, {"name", "Done"}, {"value", "1"}}));
  EXPECT_EQ(RunItemInstall(item, nullptr, 0), 2);
  EXPECT_TRUE(DoneValueSet());
}

TEST_F(ItemInstallationTest, UnderWow64TheWholeItemIsInstalled) {
  CheckItem item = ControlItem(ServeRegisteringSetup());
  item.installers[0].attributes.Set("bit", "64");
  EXPECT_EQ(InstallItemForThisSystem(item, nullptr), 2);
  EXPECT_EQ(RunItemCheck(item, false), 2);
}

class ItemInstallationOn32BitTest : public ItemInstallationTest {
 protected:
  std::string profile() const override { return "xp-sp3-x86"; }
};

TEST_F(ItemInstallationOn32BitTest, OnlyPlainInstallersRunAndNoDetectEntryIsRepaired) {
  ServedFiles::Serve("setup.sh", kRecordingSetup);
  ServedFiles::Serve("setup64.sh", "#!/bin/sh\ntouch \"$(dirname \"$0\")/wide.txt\"\n");
  CheckItem item = ControlItem(kAbcMd5);
  item.installers.clear();
  item.installers.push_back(Entry(HttpsUrl("setup64.sh"), {{"bit", "64"}}));
  item.installers.push_back(Entry(HttpsUrl("setup.sh"), {{"command", "%1 plain"}}));
  EXPECT_EQ(InstallItemForThisSystem(item, nullptr), 2);
  EXPECT_EQ(RanWith(), "plain\n");
  EXPECT_FALSE(std::filesystem::exists(Downloaded("wide.txt")));
  EXPECT_FALSE(std::filesystem::exists(Downloaded("setup64.sh")));
  EXPECT_FALSE(DoneValueSet());
}

}  // namespace
}  // namespace Zerapet::Assistant
