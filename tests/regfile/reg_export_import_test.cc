// Importing a PC's exports as one operation: the current control set, all
// files or none, what each file did, the two registry views.
#include "platform/registry/reg_export_import.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/regfile/reg_file_test_support.h"

namespace Zerapet::Platform::Testing {
namespace {

// Imports sets of export files, built in memory, straight through ImportMachineExports and checks
// both the registry they leave and what the call reports: the control set in use, counts for each
// file, the place of an error and the width of Windows. The fixture holds one registry in a
// temporary directory, and Fresh swaps it for an empty one where the cases of a table must not see
// each other's keys. Tests give just the body of a file; Export and Import turn it into a
// complete, named file. KeyExists and String then read the result back through a chosen registry
// view.
constexpr std::uint32_t kChinese = 936;
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

std::string Export(std::string_view body) {
  return Utf16File(std::string(kHeader) + std::string(body));
}

class RegExportImportTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh("registry"); }
  // A new, empty registry in its own database.
  void Fresh(const std::string& name) {
    std::string error;
    // The new registry is opened before the assignment closes the old one. The name must be new
    // within a test, since a name used before would bring back that database with its keys.
    registry_ = Registry::Open(dir_ / (name + ".db"), Registry::Options{}, &error);
    ASSERT_NE(registry_, nullptr) << error;
  }
  // Files keep the order of the bodies, and that position is the index that error.file and
  // architecture->file refer to. The error may be left null by tests that expect success.
  bool Import(const std::vector<std::string>& bodies, RegExportImportResult& result,
              RegExportImportError* error = nullptr) {
    std::vector<RegExportFile> files;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      files.push_back({"file" + std::to_string(i) + ".reg", Export(bodies[i])});
    }
    return ImportMachineExports(*registry_, files, kChinese, result, error);
  }
  // Reads the 64-bit view unless told otherwise. A failure to open for whatever reason counts as
  // "doesn't exist".
  bool KeyExists(RegistryRoot root, std::u16string_view subkey,
                 std::uint32_t view = reg_access::kWow64_64Key) {
    RegistryKey key;
    return registry_->OpenKey(root, subkey, reg_access::kRead | view, key) == Win32Error::kSuccess;
  }
  // Reads from HKEY_LOCAL_MACHINE. A missing key and a missing value both give "(none)", so a
  // comparison fails with readable text instead of stopping the test. A view of 0 names neither
  // registry view.
  std::u16string String(std::u16string_view subkey, std::u16string_view name, std::uint32_t view) {
    RegistryKey key;
    RegistryValue value;
    if (registry_->OpenKey(RegistryRoot::kLocalMachine, subkey, reg_access::kRead | view, key) !=
            Win32Error::kSuccess ||
        key.GetValue(name, value) != Win32Error::kSuccess) {
      return u"(none)";
    }
    std::u16string text;
    // Joins two bytes, low one first, into each character and drops zeros, and with them the
    // terminator: 33 00 32 00 00 00 becomes "32". The bound i + 1 leaves out an odd last byte
    // instead of reading past the end.
    for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
      const auto unit = static_cast<char16_t>(value.data[i] | value.data[i + 1] << 8);
      if (unit != 0) text.push_back(unit);
    }
    return text;
  }

  // Declared before the registry so that it is destroyed after it: the database is closed by the
  // time its directory goes.
  Zerapet::Testing::TempDir dir_;
  std::unique_ptr<Registry> registry_;
};

// Keys of the numbered set that Select's Current value names are written to CurrentControlSet,
// while the other sets keep their names. Current may come from a place after those keys, from
// another file or from the registry itself, so it must be known before the first key is written.
TEST_F(RegExportImportTest, TheCurrentControlSetIsWrittenToCurrentControlSet) {
  constexpr std::string_view kSelect1 =
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\Select]\r\n\"Current\"=dword:00000001\r\n";
  // With Current at 2, ControlSet002\Services\B lands in CurrentControlSet\Services\B, no
  // ControlSet002 is left, and ControlSet001 stays as it is. Without a Current, or with one that
  // is a string and no dword, set 1 is taken. A set's name is ControlSet and exactly three digits
  // in either case, directly below HKLM\SYSTEM: ControlSet01, ControlSet0001 and ControlSet001x
  // are ordinary keys.
  const struct {
    const char* name;
    std::string preset;  // imported before, as the root already held it
    std::vector<std::string> files;
    std::uint32_t current;
    std::vector<std::pair<std::u16string, bool>> keys;  // below HKLM\SYSTEM: exists?
  } cases[] = {
      {"no_select_means_the_first",
       "",
       {"[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\A]\r\n\"Start\"=dword:2\r\n"},
       1,
       {{u"CurrentControlSet\\Services\\A", true}, {u"ControlSet001", false}}},
      {"select_after_the_control_sets_as_regedit_orders_them",
       "",
       {"[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\A]\r\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet002\\Services\\B]\r\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\Select]\r\n\"Current\"=dword:00000002\r\n"},
       2,
       {{u"CurrentControlSet\\Services\\B", true},
        {u"ControlSet001\\Services\\A", true},
        {u"CurrentControlSet\\Services\\A", false},
        {u"ControlSet002", false},
        {u"Select", true}}},
      {"select_in_another_file",
       "",
       {"[HKEY_LOCAL_MACHINE\\SYSTEM\\controlset003\\Services\\C]\r\n",
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\Select]\r\n\"Current\"=dword:00000003\r\n"},
       3,
       {{u"CurrentControlSet\\Services\\C", true}}},
      {"select_the_root_holds",
       "[HKEY_LOCAL_MACHINE\\SYSTEM\\Select]\r\n\"Current\"=dword:00000002\r\n",
       {"[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet002\\Services\\B]\r\n"},
       2,
       {{u"CurrentControlSet\\Services\\B", true}}},
      {"select_of_the_wrong_type_is_ignored",
       "",
       {"[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet002\\Services\\B]\r\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\Select]\r\n\"Current\"=\"2\"\r\n"},
       1,
       {{u"ControlSet002\\Services\\B", true}, {u"CurrentControlSet\\Services\\B", false}}},
      {"names_that_are_no_control_set_stay",
       "",
       {std::string(kSelect1) + "[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet01\\X]\r\n"
                                "[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet0001\\X]\r\n"
                                "[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001x\\X]\r\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ControlSet001\\X]\r\n"
                                "[HKEY_LOCAL_MACHINE\\SYSTEMS\\ControlSet001\\X]\r\n"},
       1,
       {{u"ControlSet01\\X", true},
        {u"ControlSet0001\\X", true},
        {u"ControlSet001x\\X", true},
        {u"CurrentControlSet\\X", false}}},
      {"a_deletion_of_the_current_set_deletes_from_current_control_set",
       "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Old]\r\n\"Start\"=dword:2\r\n",
       {"[-HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\Old]\r\n"},
       1,
       {{u"CurrentControlSet\\Services\\Old", false}, {u"CurrentControlSet\\Services", true}}},
  };
  for (const auto& c : cases) {
    Fresh(c.name);
    RegExportImportResult result;
    // The preset goes in by an import of its own, so the one under test finds these keys in the
    // registry and not among its files.
    if (!c.preset.empty()) {
      ASSERT_TRUE(Import({c.preset}, result)) << c.name;
    }
    RegExportImportError error;
    ASSERT_TRUE(Import(c.files, result, &error))
        << c.name << ": " << FormatRegFileError(error.error);
    EXPECT_EQ(result.current_control_set, c.current) << c.name;
    for (const auto& [key, exists] : c.keys) {
      EXPECT_EQ(KeyExists(RegistryRoot::kLocalMachine, u"SYSTEM\\" + key), exists)
          << c.name << ": " << Utf16ToUtf8(key);
    }
  }
}

// An import that fails in one file must take back the files before it, too, and report the file
// and line at fault.
TEST_F(RegExportImportTest, EveryFileLandsOrNone) {
  const std::string good = "[HKEY_CURRENT_USER\\Software\\First]\r\n\"A\"=\"1\"\r\n";
  // Parses, but Windows refuses key names longer than 255 characters.
  const std::string refused = "[HKEY_CURRENT_USER\\Software\\Second]\r\n\r\n[HKEY_CURRENT_USER\\" +
                              std::string(256, 'k') + "]\r\n";
  // The syntax is wrong here, since xyz is no hexadecimal number, so this file fails while it is
  // read and not when it is applied.
  const std::string broken = "[HKEY_CURRENT_USER\\Software\\Third]\r\n\"B\"=dword:xyz\r\n";
  const struct {
    const char* name;
    std::vector<std::string> files;
    std::size_t file;
    std::uint32_t line;
  } cases[] = {
      {"refused_when_applied", {good, refused}, 1, 5},
      {"broken_after_a_refused_one", {good, refused, broken}, 2, 4},
  };
  for (const auto& c : cases) {
    RegExportImportResult result;
    RegExportImportError error;
    EXPECT_FALSE(Import(c.files, result, &error)) << c.name;
    EXPECT_EQ(error.file, c.file) << c.name;
    EXPECT_EQ(error.error.line, c.line) << c.name << ": " << error.error.message;
    // A failed import reports no counts, not even for the file that had gone in.
    EXPECT_TRUE(result.files.empty()) << c.name;
    // The cases share one registry, which works because neither may leave a key behind. First is
    // from an earlier file, and Second comes before the refused key in the same file.
    EXPECT_FALSE(KeyExists(RegistryRoot::kCurrentUser, u"Software\\First")) << c.name;
    EXPECT_FALSE(KeyExists(RegistryRoot::kCurrentUser, u"Software\\Second")) << c.name;
  }
}

// Counts follow the lines of a file: y=- is one deleted value although y was never there, and hex
// data that runs on to a second line is one value. The key from ControlSet001 counts both as
// written and as a control set key.
TEST_F(RegExportImportTest, WhatEachFileDidIsCounted) {
  RegExportImportResult result;
  ASSERT_TRUE(
      Import({"[HKEY_CURRENT_USER\\Software\\A]\r\n\"x\"=\"1\"\r\n\"y\"=-\r\n"
              "[HKEY_CURRENT_USER\\Software\\A\\B]\r\n@=hex:01,\\\r\n  02\r\n",
              "[-HKEY_CURRENT_USER\\Software\\A\\B]\r\n"
              "[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\S]\r\n\"Start\"=dword:2\r\n"},
             result));
  ASSERT_EQ(result.files.size(), 2u);
  const RegExportCounts& first = result.files[0];
  EXPECT_EQ(first.keys_written, 2u);
  EXPECT_EQ(first.values_written, 2u);
  EXPECT_EQ(first.keys_deleted, 0u);
  EXPECT_EQ(first.values_deleted, 1u);
  EXPECT_EQ(first.control_set_keys, 0u);
  const RegExportCounts& second = result.files[1];
  EXPECT_EQ(second.keys_written, 1u);
  EXPECT_EQ(second.values_written, 1u);
  EXPECT_EQ(second.keys_deleted, 1u);
  EXPECT_EQ(second.control_set_keys, 1u);
  // The second file deletes what the first one wrote, so files must be applied in the order given.
  EXPECT_FALSE(KeyExists(RegistryRoot::kCurrentUser, u"Software\\A\\B"));
}

// Which Windows the exports come from, as far as they tell: a Wow6432Node key
// or the machine's PROCESSOR_ARCHITECTURE; a 64-bit sign outweighs a 32-bit one.
TEST_F(RegExportImportTest, TheExportsTellTheirWindowsWidthWhenTheyCan) {
  // Just the key's line; the cases append the value to it. It names ControlSet001, the current set
  // where no Select says otherwise.
  const std::string environment =
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\Session Manager\\Environment]\r\n";
  const std::string wow64_key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Velmora]\r\n";
  const std::string plain_key = "[HKEY_CURRENT_USER\\Software\\Velmora]\r\n\"a\"=\"1\"\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::optional<bool> is_64bit;  // nothing: no file tells
    // Index of the file that gave the sign; not compared where no file tells.
    std::size_t file;
    const char* sign;
  };
  // In the case where 64-bit outweighs, x86 stands in file 0 and the Wow6432Node key in file 2, so
  // the first sign found must not settle the answer. Deleting a Wow6432Node key is no sign, nor is
  // an architecture the import doesn't know.
  const std::vector<Case> cases = {
      {"nothing tells", {plain_key}, std::nullopt, 0, ""},
      {"a Wow6432Node key", {plain_key, wow64_key}, true, 1, "a Wow6432Node key"},
      {"AMD64",
       {environment + "\"PROCESSOR_ARCHITECTURE\"=\"AMD64\"\r\n"},
       true,
       0,
       "PROCESSOR_ARCHITECTURE AMD64"},
      {"x86",
       {plain_key, environment + "\"PROCESSOR_ARCHITECTURE\"=\"x86\"\r\n"},
       false,
       1,
       "PROCESSOR_ARCHITECTURE x86"},
      {"64-bit outweighs 32-bit",
       {environment + "\"PROCESSOR_ARCHITECTURE\"=\"x86\"\r\n", plain_key, wow64_key},
       true,
       2,
       "a Wow6432Node key"},
      {"a deleted Wow6432Node key tells nothing",
       {"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Velmora]\r\n"},
       std::nullopt,
       0,
       ""},
      {"an unknown architecture tells nothing",
       {environment + "\"PROCESSOR_ARCHITECTURE\"=\"MIPS\"\r\n"},
       std::nullopt,
       0,
       ""},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case names are phrases, so a running number names the databases instead.
    Fresh("width-" + std::to_string(++made));
    RegExportImportResult result;
    ASSERT_TRUE(Import(c.files, result));
    // Stops the test if one side has an answer and the other has none, which makes it right to
    // dereference both below.
    ASSERT_EQ(result.architecture.has_value(), c.is_64bit.has_value());
    if (!c.is_64bit) continue;
    EXPECT_EQ(result.architecture->is_64bit, *c.is_64bit);
    EXPECT_EQ(result.architecture->file, c.file);
    EXPECT_EQ(result.architecture->sign, c.sign);
  }
}

// A 64-bit regedit exports the 32-bit view's keys under Wow6432Node; the
// program, a 32-bit process, reads them without naming it.
TEST_F(RegExportImportTest, AnExportOfWow6432NodeIsThe32BitView) {
  RegExportImportResult result;
  ASSERT_TRUE(Import({"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora]\r\n\"Bits\"=\"64\"\r\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Velmora]\r\n\"Bits\"=\"32\"\r\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\SystemCertificates\\AuthRoot]\r\n"
                      "\"Shared\"=\"both\"\r\n"},
                     result));
  EXPECT_EQ(String(u"SOFTWARE\\Velmora", u"Bits", 0), u"32");  // the process's own view
  EXPECT_EQ(String(u"SOFTWARE\\Velmora", u"Bits", reg_access::kWow64_32Key), u"32");
  EXPECT_EQ(String(u"SOFTWARE\\Velmora", u"Bits", reg_access::kWow64_64Key), u"64");
  // Naming Wow6432Node outright in the process's own view leads to the same key and not to a
  // second Wow6432Node below it.
  EXPECT_EQ(String(u"SOFTWARE\\Wow6432Node\\Velmora", u"Bits", 0), u"32");
  // Keys both views share are the same key in either.
  for (const std::uint32_t view : {0u, reg_access::kWow64_32Key, reg_access::kWow64_64Key}) {
    EXPECT_EQ(String(u"SOFTWARE\\Microsoft\\SystemCertificates\\AuthRoot", u"Shared", view),
              u"both");
  }
}

}  // namespace
}  // namespace Zerapet::Platform::Testing
