#include "engine/check_fix_com.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/check_file_against_entry.h"
#include "platform/fs_redirection.h"
#include "platform/pe_image_writer.h"
#include "tests/engine/check_fix_test_support.h"

namespace Zerapet::Assistant {
namespace {

using Platform::RegistryRoot;
using Testing::Entry;
namespace reg_access = Platform::reg_access;

constexpr char kClsid[] = "{0D5C7E21-3A6B-4F0C-9E1D-7A2B3C4D5E6F}";
constexpr std::u16string_view kServerKey =
    u"CLSID\\{0D5C7E21-3A6B-4F0C-9E1D-7A2B3C4D5E6F}\\InprocServer32";
constexpr std::u16string_view kSettingsKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings\\"
    u"{0D5C7E21-3A6B-4F0C-9E1D-7A2B3C4D5E6F}";
constexpr std::u16string_view kServerPath = u"C:\\Program Files\\Zerapet\\Control.dll";
constexpr char kAbcMd5[] = "900150983cd24fb0d6963f7d28e17f72";
constexpr char kAbcSha1[] = "a9993e364706816aba3e25717850c26c9cd0d89d";

std::string VersionedImage(std::uint32_t ms, std::uint32_t ls) {
  Platform::PeImageOptions options;
  options.versions.push_back({.file_version_ms = ms, .file_version_ls = ls});
  return Platform::BuildPeImage(options);
}

// ---- CheckFileAgainstEntry --------------------------------------------------

struct FileCase {
  std::string label;
  std::optional<std::string> content;  // none: no file at the path
  Testing::Attributes attributes;
  CheckResult expected;
};

std::ostream& operator<<(std::ostream& out, const FileCase& file_case) {
  return out << file_case.label;
}

const std::vector<FileCase>& FileCases() {
  static const std::vector<FileCase> cases = {
      {"NoTestsPass", "abc", {}, 2},
      {"Missing", std::nullopt, {}, -2},
      {"MissingWithVersion", std::nullopt, {{"version", "1.0"}}, -2},
      {"Md5Matches", "abc", {{"md5", kAbcMd5}}, 2},
      {"Md5InCapitalsMatches", "abc", {{"md5", "900150983CD24FB0D6963F7D28E17F72"}}, 2},
      {"Md5Differs", "abd", {{"md5", kAbcMd5}}, 1},
      {"Md5Malformed", "abc", {{"md5", "not a digest"}}, 1},
      {"Sha1Matches", "abc", {{"sha1", kAbcSha1}}, 2},
      {"Sha1Differs", "abc", {{"sha1", "A9993E364706816ABA3E25717850C26C9CD0D89E"}}, 1},
      {"BothDigestsMustMatch", "abc", {{"md5", kAbcMd5}, {"sha1", "00"}}, 1},
      {"VersionOfFileWithoutOne", "abc", {{"version", ">=1.0"}}, 1},
      {"VersionAtLeastEqual", VersionedImage(0x00010002, 0), {{"version", ">=1.2"}}, 2},
      {"VersionAtLeastBelow", VersionedImage(0x00010001, 0x00090009), {{"version", ">=1.2"}}, 1},
      {"VersionExactDiffers", VersionedImage(0x00010002, 0x00000001), {{"version", "1.2.0.0"}}, 1},
      {"VersionBelow", VersionedImage(0x00010009, 0), {{"version", "<2"}}, 2},
      {"VersionWithoutDigitsIsZero", VersionedImage(0, 0), {{"version", "latest"}}, 2},
      {"VersionPassesDigestFails",
       VersionedImage(0x00010002, 0),
       {{"version", "1.2"}, {"md5", kAbcMd5}},
       1},
  };
  return cases;
}

class CheckFileTest : public Testing::CheckFixFixture,
                      public ::testing::WithParamInterface<FileCase> {};

TEST_P(CheckFileTest, AnswersAsTheAttributesAsk) {
  const FileCase& file_case = GetParam();
  if (file_case.content) WriteWindowsFile(kServerPath, *file_case.content);
  EXPECT_EQ(CheckFileAgainstEntry(kServerPath, Entry("", file_case.attributes)),
            file_case.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckFileTest, ::testing::ValuesIn(FileCases()),
                         [](const auto& test_info) { return test_info.param.label; });

using CheckFileAgainstEntryTest = Testing::CheckFixFixture;

TEST_F(CheckFileAgainstEntryTest, PathsThatNameNoFileFail) {
  const ConfigEntry entry = Entry("");
  for (const std::u16string_view path :
       {std::u16string_view(u"C:\\Program Files"), std::u16string_view(u"C:\\"),
        std::u16string_view(u""), std::u16string_view(u"Control.dll"),
        std::u16string_view(u"%ProgramFiles%\\Zerapet\\Control.dll"),
        std::u16string_view(u"\\\\server\\share\\x.dll"),
        std::u16string_view(u"C:\\no\\such\\file.dll")}) {
    EXPECT_EQ(CheckFileAgainstEntry(path, entry), -2);
  }
}

TEST_F(CheckFileAgainstEntryTest, PathsAreMatchedWithoutRegardToCase) {
  WriteWindowsFile(kServerPath, "abc");
  EXPECT_EQ(
      CheckFileAgainstEntry(u"c:/PROGRAM FILES/zerapet/control.DLL", Entry("", {{"md5", kAbcMd5}})),
      2);
}

// ---- CheckFixCOM -----------------------------------------------------------

class CheckFixCOMTest : public Testing::CheckFixFixture {
 protected:
  void Register(std::u16string_view server_path, std::uint32_t view = 0) {
    Platform::RegistryKey key = CreateKey(RegistryRoot::kClassesRoot, kServerKey, view);
    ASSERT_EQ(key.SetString(u"", server_path), Win32Error::kSuccess);
  }
  void SetAddOnFlags(Platform::RegType type, std::vector<std::uint8_t> data) {
    Platform::RegistryKey key = CreateKey(RegistryRoot::kCurrentUser, kSettingsKey);
    ASSERT_EQ(key.SetValue(u"Flags", type, data), Win32Error::kSuccess);
  }
  bool SettingsKeyExists() {
    Platform::RegistryKey key;
    return registry().OpenKey(RegistryRoot::kCurrentUser, kSettingsKey, reg_access::kRead, key) ==
           Win32Error::kSuccess;
  }

  CheckFixCOM check_fix_;
};

TEST_F(CheckFixCOMTest, UnregisteredControlFailsAndIsNotFixedHere) {
  ConfigEntry entry = Entry(kClsid);
  EXPECT_EQ(check_fix_.Check(entry), -2);
  EXPECT_EQ(check_fix_.Fix(entry), -1);
}

TEST_F(CheckFixCOMTest, RegisteredKeyWithoutServerPathFails) {
  CreateKey(RegistryRoot::kClassesRoot, kServerKey);
  ConfigEntry entry = Entry(kClsid);
  EXPECT_EQ(check_fix_.Check(entry), -2);
  Platform::RegistryKey key = CreateKey(RegistryRoot::kClassesRoot, kServerKey);
  key.SetDword(u"", 1);  // a default value that is not text
  EXPECT_EQ(check_fix_.Check(entry), -2);
}

TEST_F(CheckFixCOMTest, ServerFileIsTestedAsRegistered) {
  WriteWindowsFile(kServerPath, "abc");
  Register(kServerPath);
  ConfigEntry passing = Entry(kClsid, {{"md5", kAbcMd5}});
  ConfigEntry outdated = Entry(kClsid, {{"sha1", "00"}});
  EXPECT_EQ(check_fix_.Check(passing), 2);
  EXPECT_EQ(check_fix_.Check(outdated), 1);
  EXPECT_EQ(check_fix_.Fix(passing), 2);
  EXPECT_EQ(check_fix_.Fix(outdated), 1);
}

TEST_F(CheckFixCOMTest, ServerPathIsNotExpanded) {
  WriteWindowsFile(kServerPath, "abc");
  Register(u"%ProgramFiles%\\Zerapet\\Control.dll");
  ConfigEntry entry = Entry(kClsid);
  EXPECT_EQ(check_fix_.Check(entry), -2);
  EXPECT_EQ(check_fix_.Fix(entry), -1);
}

TEST_F(CheckFixCOMTest, ServerPathOfMaximumLengthOnly) {
  // 259 characters and the terminator fit; one more does not.
  const std::u16string long_path = u"C:\\" + std::u16string(252, u'a') + u".dll";
  ASSERT_EQ(long_path.size(), 259u);
  Register(long_path);
  ConfigEntry entry = Entry(kClsid);
  EXPECT_EQ(check_fix_.Check(entry), -2);  // read, but no such file
  Register(long_path + u"x");
  EXPECT_EQ(check_fix_.Check(entry), -2);
}

TEST_F(CheckFixCOMTest, SwitchedOffControlIsSwitchedBackOn) {
  WriteWindowsFile(kServerPath, "abc");
  Register(kServerPath);
  SetAddOnFlags(Platform::RegType::kDword, Testing::DwordBytes(1));
  ConfigEntry entry = Entry(kClsid, {{"md5", kAbcMd5}});
  EXPECT_EQ(check_fix_.Check(entry), -3);
  EXPECT_EQ(check_fix_.Fix(entry), 2);
  EXPECT_FALSE(SettingsKeyExists());
  EXPECT_EQ(check_fix_.Check(entry), 2);
}

TEST_F(CheckFixCOMTest, OnlyADwordFlagsOfOneSwitchesOff) {
  WriteWindowsFile(kServerPath, "abc");
  Register(kServerPath);
  ConfigEntry entry = Entry(kClsid);
  const std::vector<std::pair<Platform::RegType, std::vector<std::uint8_t>>> flags = {
      {Platform::RegType::kDword, Testing::DwordBytes(0)},
      {Platform::RegType::kDword, Testing::DwordBytes(3)},
      {Platform::RegType::kBinary, Testing::DwordBytes(1)},
      {Platform::RegType::kQword, {1, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& [type, data] : flags) {
    SetAddOnFlags(type, data);
    EXPECT_EQ(check_fix_.Check(entry), 2);
  }
  EXPECT_TRUE(SettingsKeyExists());
}

TEST_F(CheckFixCOMTest, OutdatedServerWinsOverSwitchedOff) {
  WriteWindowsFile(kServerPath, "abc");
  Register(kServerPath);
  SetAddOnFlags(Platform::RegType::kDword, Testing::DwordBytes(1));
  ConfigEntry entry = Entry(kClsid, {{"version", "1.0"}});
  EXPECT_EQ(check_fix_.Check(entry), 1);
  EXPECT_EQ(check_fix_.Fix(entry), 1);
  EXPECT_TRUE(SettingsKeyExists());
}

TEST_F(CheckFixCOMTest, EntryWith64BitMarkReadsThe64BitRegistration) {
  WriteWindowsFile(kServerPath, "abc");
  Register(kServerPath, reg_access::kWow64_64Key);
  ConfigEntry wide = Entry(kClsid, {{"bit", "64"}});
  ConfigEntry narrow = Entry(kClsid);
  EXPECT_EQ(check_fix_.Check(wide), 2);
  EXPECT_EQ(check_fix_.Check(narrow), -2);
}

// A 64-bit control registered in the 64-bit view lives in the real
// System32; a 32-bit program sees SysWOW64 there unless the entry's view
// switches the redirection off for the check, and only for the check.
TEST_F(CheckFixCOMTest, EntryWith64BitMarkReadsTheServerFileWithoutRedirection) {
  constexpr std::u16string_view kSystemServer = u"C:\\Windows\\System32\\ZControl.dll";
  ASSERT_TRUE(root().settings().machine_is_64bit && root().settings().process_is_32bit);
  WriteWindowsFile(u"C:\\Windows\\Sysnative\\ZControl.dll", "abc");  // the real System32
  WriteWindowsFile(u"C:\\Windows\\SysWOW64\\ZControl.dll", "abd");
  ASSERT_NE(Zerapet::Testing::ReadFile(*root().MapPath(u"C:\\Windows\\SysWOW64\\ZControl.dll")),
            "abc");
  Register(kSystemServer, reg_access::kWow64_64Key);
  Register(kSystemServer);
  ConfigEntry wide = Entry(kClsid, {{"bit", "64"}, {"md5", kAbcMd5}});
  ConfigEntry narrow = Entry(kClsid, {{"md5", kAbcMd5}});
  EXPECT_EQ(check_fix_.Check(wide), 2);
  EXPECT_EQ(check_fix_.Fix(wide), 2);
  EXPECT_EQ(check_fix_.Check(narrow), 1) << "the 32-bit view reads SysWOW64's file";
  EXPECT_TRUE(Platform::FsRedirectionEnabledForThisThread()) << "switched back on";
}

}  // namespace
}  // namespace Zerapet::Assistant
