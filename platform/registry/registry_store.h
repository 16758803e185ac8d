// The registry's tables in SQLite and the primitive operations on them, by
// key row id. Knows nothing of roots, views or the merged classes view.
//
// Not thread-safe: the caller serialises (RegistryImpl holds a mutex).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_codes.h"
#include "platform/registry/registry.h"
#include "platform/registry/sqlite_connection.h"

namespace Zerapet::Platform::registry_impl {

// Row ids of the two physical hives.
inline constexpr std::int64_t kMachineHiveId = 1;
inline constexpr std::int64_t kUsersHiveId = 2;
// No key (never a row id).
inline constexpr std::int64_t kNoKey = -1;

class RegistryStore {
 public:
  // Opens the database, creating the schema in a new or empty file. A file
  // that is not a registry database (or a newer version of one) is refused
  // without being written to.
  static std::unique_ptr<RegistryStore> Open(const std::filesystem::path& file, std::string* error);

  // Transactions: Begin starts the outermost (BEGIN IMMEDIATE) or a nested
  // savepoint; End commits/releases or rolls back the innermost one and
  // answers whether that worked.
  bool Begin();
  bool End(bool commit);
  bool InTransaction() const { return depth_ > 0; }
  // A read transaction: the statements of one read operation see one
  // snapshot and share one WAL read lock. Not to be mixed with Begin.
  bool BeginRead();
  void EndRead();

  // Success, ERROR_FILE_NOT_FOUND or ERROR_REGISTRY_IO_FAILED.
  Win32Error KeyExists(std::int64_t key);
  Win32Error FindSubkey(std::int64_t parent, std::u16string_view name, std::int64_t& id);
  // Adds a subkey that does not exist yet and touches the parent.
  Win32Error AddSubkey(std::int64_t parent, std::u16string_view name, std::int64_t& id);
  Win32Error HasSubkeys(std::int64_t key, bool& has);
  // The parent row (0 for a hive) and the name as created.
  Win32Error KeyRow(std::int64_t key, std::int64_t& parent, std::u16string& name);
  // Deletes the key with its subkeys and values (`keep_key`: only what is
  // below it and its values) and touches the parent (or the key).
  Win32Error DeleteTree(std::int64_t key, bool keep_key);
  Win32Error Touch(std::int64_t key);

  // `merged` (or kNoKey) is a second key whose subkeys are shown where `key`
  // has none of the same name.
  Win32Error SubkeyAt(std::int64_t key, std::int64_t merged, std::uint32_t index,
                      std::u16string& name);
  Win32Error Info(std::int64_t key, std::int64_t merged, RegistryKeyInfo& info);

  Win32Error GetValue(std::int64_t key, std::u16string_view name, RegistryValue& value);
  Win32Error SetValue(std::int64_t key, std::u16string_view name, RegType type,
                      std::span<const std::uint8_t> data);
  Win32Error DeleteValue(std::int64_t key, std::u16string_view name);
  Win32Error ValueAt(std::int64_t key, std::uint32_t index, std::u16string& name,
                     RegistryValue* value);

 private:
  // Where the last enumeration by index stopped, so that the next index
  // continues from there instead of counting from the start.
  struct EnumCursor {
    std::int64_t key = kNoKey;
    std::int64_t merged = kNoKey;
    std::uint32_t index = 0;
    std::vector<std::uint8_t> fold;  // subkeys: the fold of the last name answered
    std::int64_t row = 0;            // values: the row id of the last value answered
    // The database as it was then: DataVersion() (-1: no cursor) and the
    // count of writes through this connection.
    std::int64_t version = -1;
    std::int64_t writes = 0;
  };

  explicit RegistryStore(std::unique_ptr<SqliteConnection> db) : db_(std::move(db)) {}
  bool PrepareSchema(std::string* error);
  // SQLite's data_version: changes when another connection commits; -1
  // when it cannot be read.
  std::int64_t DataVersion();
  // Whether `index` is the one after the cursor's, in an unchanged database.
  bool Follows(const EnumCursor& cursor, std::int64_t key, std::int64_t merged, std::uint32_t index,
               std::int64_t version) const;

  std::unique_ptr<SqliteConnection> db_;
  int depth_ = 0;
  std::int64_t writes_ = 0;
  EnumCursor subkey_cursor_;
  EnumCursor value_cursor_;
};

// Holds a read transaction unless a transaction is already open.
class ReadScope {
 public:
  explicit ReadScope(RegistryStore& store)
      : store_(store), began_(!store.InTransaction() && store.BeginRead()) {}
  ~ReadScope() {
    if (began_) store_.EndRead();
  }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;

 private:
  RegistryStore& store_;
  bool began_;
};

// FILETIME of now: 100 ns units since 1601-01-01 UTC.
std::uint64_t FileTimeNow();

}  // namespace Zerapet::Platform::registry_impl
