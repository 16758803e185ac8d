// Importing .reg files into a real registry database and exporting from it.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/registry/reg_file.h"
#include "tests/regfile/reg_file_test_support.h"

namespace Zerapet::Platform::Testing {
namespace {

constexpr std::uint32_t kChinese = 936;
constexpr std::string_view kVersion5 = "Windows Registry Editor Version 5.00\r\n";

class RegFileRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { OpenFresh("registry.db"); }

  void OpenFresh(const std::string& file_name) {
    std::string error;
    registry_.reset();
    registry_ = Registry::Open(dir_ / file_name, Registry::Options{}, &error);
    ASSERT_NE(registry_, nullptr) << error;
  }

  void Import(std::string_view bytes, std::uint32_t view = reg_access::kWow64_64Key) {
    RegFileError error;
    ASSERT_TRUE(ImportRegFile(*registry_, bytes, kChinese, view, &error))
        << FormatRegFileError(error);
  }

  std::string Export(RegistryRoot root, std::u16string_view subkey,
                     RegFileFormat format = RegFileFormat::kVersion5,
                     std::uint32_t view = reg_access::kWow64_64Key) {
    std::string bytes;
    EXPECT_EQ(ExportRegFile(*registry_, root, subkey, format, kChinese, view, bytes),
              Win32Error::kSuccess);
    return bytes;
  }

  bool KeyExists(RegistryRoot root, std::u16string_view subkey,
                 std::uint32_t view = reg_access::kWow64_64Key) {
    RegistryKey key;
    return registry_->OpenKey(root, subkey, reg_access::kRead | view, key) == Win32Error::kSuccess;
  }

  Zerapet::Testing::TempDir dir_;
  std::unique_ptr<Registry> registry_;
};

TEST_F(RegFileRegistryTest, RealServiceExportRoundTripsByteForByte) {
  const std::string original = Fixture("wuauserv.reg");
  Import(original);
  EXPECT_EQ(Export(RegistryRoot::kLocalMachine, u"SYSTEM\\CurrentControlSet\\Services\\wuauserv"),
            original);
}

TEST_F(RegFileRegistryTest, EachKeyOfAnAssembledExportRoundTrips) {
  // insider.reg joins three exports; each key exported alone gives its block.
  const std::string original = Fixture("insider.reg");
  Import(original);
  std::u16string all;
  for (std::size_t i = 0; i + 1 < original.size() - 2; i += 2) {
    all.push_back(static_cast<char16_t>(static_cast<unsigned char>(original[2 + i]) |
                                        (static_cast<unsigned char>(original[3 + i]) << 8)));
  }
  const std::string utf8 = Utf16ToUtf8(all);
  for (const char* key : {"Applicability", "UI\\Selection", "Account"}) {
    const std::string header =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\WindowsSelfHost\\" + std::string(key) + "]\r\n";
    const std::size_t start = utf8.find(header);
    ASSERT_NE(start, std::string::npos) << key;
    const std::size_t end = utf8.find("\r\n\r\n", start) + 4;
    const std::string block = utf8.substr(start, end - start);
    EXPECT_EQ(Export(RegistryRoot::kLocalMachine,
                     u"SOFTWARE\\Microsoft\\WindowsSelfHost\\" + Utf8ToUtf16(key)),
              Utf16File(std::string(kVersion5) + "\r\n" + block))
        << key;
  }
}

TEST_F(RegFileRegistryTest, DeletionsApplyInOrder) {
  Import(std::string(kVersion5) +
         "\r\n[HKCU\\T\\Keep]\r\n\"a\"=\"1\"\r\n\"b\"=\"2\"\r\n"
         "\r\n[HKCU\\T\\Drop\\Deep]\r\n\"c\"=\"3\"\r\n");
  Import(std::string(kVersion5) +
         "\r\n[-HKCU\\T\\Drop]\r\n[-HKCU\\T\\NeverWas]\r\n"
         "\r\n[HKCU\\T\\Keep]\r\n\"a\"=-\r\n\"missing\"=-\r\n");
  EXPECT_FALSE(KeyExists(RegistryRoot::kCurrentUser, u"T\\Drop"));
  EXPECT_EQ(Export(RegistryRoot::kCurrentUser, u"T"),
            Utf16File(std::string(kVersion5) +
                      "\r\n[HKEY_CURRENT_USER\\T]\r\n"
                      "\r\n[HKEY_CURRENT_USER\\T\\Keep]\r\n\"b\"=\"2\"\r\n\r\n"));
}

// Windows links CurrentControlSet to the ControlSetNNN that Select "Current"
// names: a file written against that control set lands in CurrentControlSet,
// the other control sets stay as they are.
TEST_F(RegFileRegistryTest, CurrentControlSetTakesWhatIsWrittenToTheCurrentControlSet) {
  struct Case {
    const char* select;       // the registry's Select key before the import, or nothing
    const char16_t* current;  // the control set a file's ControlSetNNN lines reach through the link
    const char16_t* other;    // a control set that stays a key of its own
  };
  const Case cases[] = {
      {nullptr, u"ControlSet001", u"ControlSet002"},
      {"\"Current\"=dword:00000002", u"ControlSet002", u"ControlSet001"},
      // Not a number Windows takes: the machine runs the first control set.
      {"\"Current\"=\"2\"", u"ControlSet001", u"ControlSet002"},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select == nullptr ? "no Select key" : c.select);
    OpenFresh("control-set-" + std::to_string(++made) + ".db");
    if (c.select != nullptr) {
      Import(std::string(kVersion5) + "\r\n[HKEY_LOCAL_MACHINE\\SYSTEM\\Select]\r\n" + c.select +
             "\r\n");
    }
    const std::string services = "[HKEY_LOCAL_MACHINE\\SYSTEM\\";
    Import(std::string(kVersion5) + "\r\n" + services + Utf16ToUtf8(c.current) +
           "\\Services\\Linked]\r\n\"Start\"=dword:00000002\r\n\r\n" + services +
           Utf16ToUtf8(c.other) + "\\Services\\Apart]\r\n\"Start\"=dword:00000003\r\n");
    EXPECT_TRUE(
        KeyExists(RegistryRoot::kLocalMachine, u"SYSTEM\\CurrentControlSet\\Services\\Linked"));
    EXPECT_FALSE(KeyExists(RegistryRoot::kLocalMachine,
                           u"SYSTEM\\" + std::u16string(c.current) + u"\\Services\\Linked"));
    EXPECT_TRUE(KeyExists(RegistryRoot::kLocalMachine,
                          u"SYSTEM\\" + std::u16string(c.other) + u"\\Services\\Apart"));
    EXPECT_FALSE(
        KeyExists(RegistryRoot::kLocalMachine, u"SYSTEM\\CurrentControlSet\\Services\\Apart"));
    // Deleting through the control set's own name deletes through the link too.
    Import(std::string(kVersion5) + "\r\n[-" + services.substr(1) + Utf16ToUtf8(c.current) +
           "\\Services\\Linked]\r\n");
    EXPECT_FALSE(
        KeyExists(RegistryRoot::kLocalMachine, u"SYSTEM\\CurrentControlSet\\Services\\Linked"));
  }
}

TEST_F(RegFileRegistryTest, BadFileImportsNothing) {
  RegFileError error;
  EXPECT_FALSE(ImportRegFile(*registry_,
                             std::string(kVersion5) +
                                 "\r\n[HKCU\\First]\r\n\"a\"=\"1\"\r\n\r\n[HKCU\\Second]\r\n"
                                 "\"b\"=dword:nothex\r\n",
                             kChinese, &error));
  EXPECT_EQ(FormatRegFileError(error), "line 7: dword: needs 1 to 8 hexadecimal digits");
  EXPECT_FALSE(KeyExists(RegistryRoot::kCurrentUser, u"First"));

  // Cut short inside a hex continuation: a truncated file, not a value.
  EXPECT_FALSE(ImportRegFile(*registry_,
                             std::string(kVersion5) + "\r\n[HKCU\\First]\r\n\"h\"=hex:01,02,\\\r\n",
                             kChinese, &error));
  EXPECT_EQ(FormatRegFileError(error), "line 4: the hex data goes on past the end of the file");
  EXPECT_FALSE(KeyExists(RegistryRoot::kCurrentUser, u"First"));
}

TEST_F(RegFileRegistryTest, FailureWhileApplyingRollsEverythingBack) {
  // A key name longer than Windows allows (255 characters) is refused by the
  // registry itself, after the first key was already made.
  RegFileError error;
  EXPECT_FALSE(ImportRegFile(*registry_,
                             std::string(kVersion5) +
                                 "\r\n[HKCU\\First]\r\n\"a\"=\"1\"\r\n\r\n[HKCU\\" +
                                 std::string(300, 'x') + "]\r\n",
                             kChinese, &error));
  EXPECT_EQ(error.line, 6u) << error.message;
  EXPECT_NE(error.message.find("cannot create the key"), std::string::npos) << error.message;
  EXPECT_FALSE(KeyExists(RegistryRoot::kCurrentUser, u"First"));
}

// Windows makes keys 512 levels deep and no deeper; a file asking for more
// fails on that key's line and imports nothing.
TEST_F(RegFileRegistryTest, KeysDeeperThanWindowsAllowsAreRefused) {
  std::string path = "HKEY_LOCAL_MACHINE";
  for (int level = 0; level < 512; ++level) path += "\\d";
  Import(std::string(kVersion5) + "\r\n[" + path + "]\r\n");
  RegFileError error;
  EXPECT_FALSE(ImportRegFile(
      *registry_, std::string(kVersion5) + "\r\n[HKLM\\First]\r\n\r\n[" + path + "\\x]\r\n",
      kChinese, &error));
  EXPECT_EQ(error.line, 5u) << error.message;
  EXPECT_NE(error.message.find("cannot create the key"), std::string::npos) << error.message;
  EXPECT_FALSE(KeyExists(RegistryRoot::kLocalMachine, u"First"));
}

// Runs `work` on a thread with a small stack, as a deep walk must not need
// a stack that grows with the tree.
void RunWithSmallStack(const std::function<void()>& work) {
  constexpr std::size_t kStackBytes = 512 * 1024;
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, kStackBytes), 0);
  pthread_t thread;
  auto* job = new std::function<void()>(work);
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                  std::unique_ptr<std::function<void()>> owned(
                      static_cast<std::function<void()>*>(argument));
                  (*owned)();
                  return nullptr;
                },
                job),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// A database made elsewhere may hold deeper trees than Windows makes: the
// export walks them without recursion.
TEST_F(RegFileRegistryTest, ExportOfAVeryDeepTreeNeedsNoDeepStack) {
  constexpr int kLevels = 3000;
  registry_.reset();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "registry.db").c_str(), &db), SQLITE_OK);
    // Keys "d", each below the one before, from HKEY_LOCAL_MACHINE down.
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kLevels) +
        ") INSERT INTO registry_keys(id, parent, fold, name, last_write) "
        "SELECT 1000 + i, CASE WHEN i = 1 THEN 1 ELSE 999 + i END, X'0044', X'6400', 0 FROM n";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  std::string error;
  registry_ = Registry::Open(dir_ / "registry.db", Registry::Options{}, &error);
  ASSERT_NE(registry_, nullptr) << error;
  std::string bytes;
  Win32Error result = Win32Error::kInvalidFunction;
  RunWithSmallStack([&] {
    result = ExportRegFile(*registry_, RegistryRoot::kLocalMachine, u"d", RegFileFormat::kRegedit4,
                           kChinese, reg_access::kWow64_64Key, bytes);
  });
  ASSERT_EQ(result, Win32Error::kSuccess);
  std::size_t keys = 0;
  for (std::size_t at = bytes.find("\r\n["); at != std::string::npos;
       at = bytes.find("\r\n[", at + 1)) {
    ++keys;
  }
  EXPECT_EQ(keys, static_cast<std::size_t>(kLevels));
}

TEST_F(RegFileRegistryTest, Regedit4ImportAndExport) {
  const std::string regedit4 =
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\\xD6\xD0]\r\n"
      "\"\xCE\xC4\"=\"\xD6\xD0\xCE\xC4\"\r\n"
      "\"p\"=hex(2):25,41,25,d6,d0,00\r\n"
      "\"m\"=hex(7):61,00,ce,c4,00,00\r\n\r\n";
  Import(regedit4);
  RegistryKey key;
  ASSERT_EQ(registry_->OpenKey(RegistryRoot::kCurrentUser, u"中", reg_access::kRead, key),
            Win32Error::kSuccess);
  RegistryValue value;
  ASSERT_EQ(key.GetValue(u"p", value), Win32Error::kSuccess);
  EXPECT_EQ(value.type, RegType::kExpandSz);
  EXPECT_EQ(value.data, Utf16Data(std::u16string(u"%A%中") + u'\0'));
  EXPECT_EQ(Export(RegistryRoot::kCurrentUser, u"中", RegFileFormat::kRegedit4), regedit4);
}

TEST_F(RegFileRegistryTest, ViewsOfWow64) {
  Import(std::string(kVersion5) + "\r\n[HKLM\\Software\\Vendor]\r\n\"v\"=\"32\"\r\n",
         reg_access::kWow64_32Key);
  EXPECT_TRUE(KeyExists(RegistryRoot::kLocalMachine, u"Software\\Wow6432Node\\Vendor"));
  EXPECT_FALSE(KeyExists(RegistryRoot::kLocalMachine, u"Software\\Vendor"));
  EXPECT_EQ(Export(RegistryRoot::kLocalMachine, u"Software\\Vendor", RegFileFormat::kVersion5,
                   reg_access::kWow64_32Key),
            Utf16File(std::string(kVersion5) +
                      "\r\n[HKEY_LOCAL_MACHINE\\Software\\Vendor]\r\n\"v\"=\"32\"\r\n\r\n"));
}

TEST_F(RegFileRegistryTest, ExportOfAMissingKey) {
  std::string bytes;
  EXPECT_EQ(ExportRegFile(*registry_, RegistryRoot::kCurrentUser, u"Nope", RegFileFormat::kVersion5,
                          kChinese, reg_access::kWow64_64Key, bytes),
            Win32Error::kFileNotFound);
}

}  // namespace
}  // namespace Zerapet::Platform::Testing
