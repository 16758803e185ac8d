// The database: reopening, transactions, and files that are not ours.
#include <sqlite3.h>

#include <stdexcept>

#include "tests/registry/registry_test_support.h"

namespace Zerapet::Platform::Testing {
namespace {

using Zerapet::Testing::ReadFile;
using Zerapet::Testing::WriteFile;
using RegistryStorageTest = RegistryFixture;

TEST_F(RegistryStorageTest, ReopeningKeepsEverything) {
  {
    RegistryKey key = Create(RegistryRoot::kCurrentUser, u"Software\\Zerapet\\Keep");
    ASSERT_EQ(key.SetString(u"Second", u"\u4E2D\u6587"), Win32Error::kSuccess);
    ASSERT_EQ(key.SetValue(u"first", RegType::kBinary, Bytes(std::string("\0\1\2", 3))),
              Win32Error::kSuccess);
    Create(RegistryRoot::kCurrentUser, u"Software\\Zerapet\\Keep\\Sub");
  }
  registry_.reset();
  registry_ = OpenRegistry();
  RegistryKey key;
  ASSERT_EQ(registry_->OpenKey(RegistryRoot::kCurrentUser, u"software\\zerapet\\keep", 0, key),
            Win32Error::kSuccess);
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"Second", "first"}));
  EXPECT_EQ(SubkeyNames(key), std::vector<std::string>{"Sub"});
  RegistryValue value;
  ASSERT_EQ(key.GetValue(u"FIRST", value), Win32Error::kSuccess);
  EXPECT_EQ(value.data, Bytes(std::string("\0\1\2", 3)));
  ASSERT_EQ(key.GetValue(u"second", value), Win32Error::kSuccess);
  EXPECT_EQ(value.data, Utf16Bytes(u"\u4E2D\u6587", true));
}

TEST_F(RegistryStorageTest, TransactionCommitsEverythingTogether) {
  ASSERT_EQ(registry_->RunInTransaction([&] {
    RegistryKey key;
    if (auto e = registry_->CreateKey(RegistryRoot::kLocalMachine, u"SYSTEM\\Batch", 0, key);
        e != Win32Error::kSuccess) {
      return e;
    }
    for (std::uint32_t i = 0; i < 100; ++i) {
      if (auto e = key.SetDword(u"v" + Utf8ToUtf16(std::to_string(i)), i);
          e != Win32Error::kSuccess) {
        return e;
      }
    }
    return Win32Error::kSuccess;
  }),
            Win32Error::kSuccess);
  auto other = OpenRegistry();
  RegistryKey key;
  ASSERT_EQ(other->OpenKey(RegistryRoot::kLocalMachine, u"SYSTEM\\Batch", 0, key),
            Win32Error::kSuccess);
  RegistryKeyInfo info;
  ASSERT_EQ(key.QueryInfo(info), Win32Error::kSuccess);
  EXPECT_EQ(info.value_count, 100u);
}

TEST_F(RegistryStorageTest, FailedTransactionStoresNothing) {
  RegistryKey existing = Create(RegistryRoot::kLocalMachine, u"SYSTEM\\Existing");
  ASSERT_EQ(existing.SetDword(u"kept", 1), Win32Error::kSuccess);
  const struct {
    const char* name;
    std::function<Win32Error()> last_step;
    Win32Error expected;
  } cases[] = {
      {"error answer", [] { return Win32Error::kCancelled; }, Win32Error::kCancelled},
      {"failing operation", [&] { return existing.DeleteValue(u"no such value"); },
       Win32Error::kFileNotFound},
      {"exception", []() -> Win32Error { throw std::runtime_error("boom"); },
       Win32Error::kInvalidFunction},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(registry_->RunInTransaction([&] {
      RegistryKey key;
      registry_->CreateKey(RegistryRoot::kLocalMachine, u"SYSTEM\\Rolled\\Back", 0, key);
      key.SetDword(u"v", 1);
      existing.SetDword(u"kept", 2);
      existing.DeleteValue(u"kept");
      return c.last_step();
    }),
              c.expected)
        << c.name;
    EXPECT_EQ(PhysicalPath(RegistryRoot::kLocalMachine, u"SYSTEM\\Rolled"), "") << c.name;
    RegistryValue value;
    ASSERT_EQ(existing.GetValue(u"kept", value), Win32Error::kSuccess) << c.name;
    EXPECT_EQ(value.data[0], 1) << c.name;
  }
}

TEST_F(RegistryStorageTest, NestedTransactionsJoinTheOuterOne) {
  RegistryKey key = Create(RegistryRoot::kLocalMachine, u"SYSTEM\\Nested");
  const Win32Error outer = registry_->RunInTransaction([&] {
    key.SetDword(u"outer", 1);
    EXPECT_EQ(registry_->RunInTransaction([&] {
      key.SetDword(u"inner ok", 1);
      return Win32Error::kSuccess;
    }),
              Win32Error::kSuccess);
    EXPECT_EQ(registry_->RunInTransaction([&] {
      key.SetDword(u"inner failed", 1);
      return Win32Error::kAccessDenied;
    }),
              Win32Error::kAccessDenied);
    // Nothing is visible to another connection before the outer commit.
    auto other = OpenRegistry();
    RegistryKey seen;
    EXPECT_EQ(other->OpenKey(RegistryRoot::kLocalMachine, u"SYSTEM\\Nested", 0, seen),
              Win32Error::kSuccess);
    RegistryValue value;
    EXPECT_EQ(seen.GetValue(u"outer", value), Win32Error::kFileNotFound);
    return Win32Error::kSuccess;
  });
  ASSERT_EQ(outer, Win32Error::kSuccess);
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"outer", "inner ok"}));

  // An outer failure takes the committed inner work with it.
  EXPECT_EQ(registry_->RunInTransaction([&] {
    registry_->RunInTransaction([&] { return key.SetDword(u"lost", 1); });
    return Win32Error::kCancelled;
  }),
            Win32Error::kCancelled);
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"outer", "inner ok"}));
}

// Makes a plain SQLite file of someone else's.
void MakeForeignDatabase(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST_F(RegistryStorageTest, FilesThatAreNotOursAreRefusedUnchanged) {
  registry_.reset();  // the fixture's database, made by this version
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* reason;
  } cases[] = {
      {"text", [](const auto& f) { WriteFile(f, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE]\r\n"); },
       "not a database"},
      {"random bytes",
       [](const auto& f) {
         std::string bytes(8192, '\0');
         for (std::size_t i = 0; i < bytes.size(); ++i) {
           bytes[i] = static_cast<char>((i * 7919 + 13) % 251);
         }
         WriteFile(f, bytes);
       },
       "not a database"},
      {"damaged registry",
       [this](const auto& f) {
         std::string bytes = ReadFile(database());
         for (std::size_t i = 0; i < 100; ++i) bytes[i] = 'x';  // header gone
         WriteFile(f, bytes);
       },
       "not a database"},
      {"foreign sqlite",
       [](const auto& f) { MakeForeignDatabase(f, "CREATE TABLE t(x); INSERT INTO t VALUES(1);"); },
       "not a registry database"},
      {"foreign sqlite with a version",
       [](const auto& f) { MakeForeignDatabase(f, "PRAGMA user_version = 1;"); },
       "not a registry database"},
      {"our application id without tables",
       [](const auto& f) {
         MakeForeignDatabase(f, "PRAGMA application_id = 1515341127; PRAGMA user_version = 1;");
       },
       "holds no registry tables"},
      {"damaged page",
       [this](const auto& f) {
         // Enough keys for several pages; then one page in the middle is
         // overwritten, as a failing disk would.
         {
           auto registry = OpenRegistry();
           registry->RunInTransaction([&] {
             for (int i = 0; i < 400; ++i) {
               RegistryKey key;
               registry->CreateKey(RegistryRoot::kLocalMachine,
                                   u"Many\\Key" + Utf8ToUtf16(std::to_string(i)), 0, key);
             }
             return Win32Error::kSuccess;
           });
         }
         std::string bytes = ReadFile(database());
         constexpr std::size_t kPage = 4096;
         ASSERT_GE(bytes.size(), 6 * kPage);
         for (std::size_t i = 3 * kPage; i < 4 * kPage; ++i) bytes[i] = static_cast<char>(0xA5);
         WriteFile(f, bytes);
       },
       "damaged"},
      {"newer registry",
       [this](const auto& f) {
         std::filesystem::copy_file(database(), f);
         MakeForeignDatabase(f, "PRAGMA user_version = 7;");
       },
       "newer version"},
  };
  for (const auto& c : cases) {
    const auto file = dir_ / (std::string(c.name) + ".db");
    c.make(file);
    const std::string before = ReadFile(file);
    std::string error;
    EXPECT_EQ(Registry::Open(file, {}, &error), nullptr) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(ReadFile(file), before) << c.name << ": the file was changed";
  }
}

TEST_F(RegistryStorageTest, UnopenablePathsGiveAnError) {
  std::string error;
  EXPECT_EQ(Registry::Open(dir_ / "missing-folder" / "r.db", {}, &error), nullptr);
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_EQ(Registry::Open(dir_.path(), {}, &error), nullptr) << "a folder";
  EXPECT_FALSE(error.empty());
  Registry::Options bad_sid;
  bad_sid.user_sid = u"S-1\\5";
  EXPECT_EQ(Registry::Open(dir_ / "sid.db", bad_sid, &error), nullptr);
}

TEST_F(RegistryStorageTest, AnEmptyFileBecomesARegistry) {
  registry_.reset();
  const auto file = dir_ / "empty.db";
  WriteFile(file, "");
  std::string error;
  auto registry = Registry::Open(file, {}, &error);
  ASSERT_NE(registry, nullptr) << error;
  RegistryKey key;
  EXPECT_EQ(registry->CreateKey(RegistryRoot::kLocalMachine, u"SYSTEM", 0, key),
            Win32Error::kSuccess);
}

}  // namespace
}  // namespace Zerapet::Platform::Testing
