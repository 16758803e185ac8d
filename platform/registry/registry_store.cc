#include "platform/registry/registry_store.h"

#include <chrono>
#include <thread>

#include "common/utf16_bytes.h"
#include "platform/registry/registry_names.h"

namespace Zerapet::Platform::registry_impl {
namespace {

// "ZREG" in the header's application id tells our files from other SQLite files.
constexpr std::int64_t kApplicationId = 0x5A524547;
constexpr std::int64_t kSchemaVersion = 1;
// How long a writer waits for another process's transaction.
constexpr int kBusyTimeoutMs = 30000;

constexpr const char* kCreateSchema = R"sql(
CREATE TABLE registry_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER NOT NULL,
  fold BLOB NOT NULL,
  name BLOB NOT NULL,
  last_write INTEGER NOT NULL,
  UNIQUE(parent, fold));
CREATE TABLE registry_values(
  id INTEGER PRIMARY KEY,
  key INTEGER NOT NULL,
  fold BLOB NOT NULL,
  name BLOB NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, fold));
CREATE INDEX registry_values_by_key ON registry_values(key);
PRAGMA application_id = 1515341127;
PRAGMA user_version = 1;
)sql";
static_assert(kApplicationId == 1515341127);

constexpr const char* kInsertHive =
    "INSERT INTO registry_keys(id, parent, fold, name, last_write) VALUES(?1, 0, ?2, ?3, ?4)";
constexpr const char* kKeyExists = "SELECT 1 FROM registry_keys WHERE id = ?1";
constexpr const char* kFindSubkey = "SELECT id FROM registry_keys WHERE parent = ?1 AND fold = ?2";
constexpr const char* kInsertKey =
    "INSERT INTO registry_keys(parent, fold, name, last_write) VALUES(?1, ?2, ?3, ?4)";
constexpr const char* kHasSubkeys = "SELECT 1 FROM registry_keys WHERE parent = ?1 LIMIT 1";
constexpr const char* kKeyRow = "SELECT parent, name FROM registry_keys WHERE id = ?1";
constexpr const char* kTouch = "UPDATE registry_keys SET last_write = ?2 WHERE id = ?1";
constexpr const char* kDeleteTreeValues =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
    "SELECT k.id FROM registry_keys AS k JOIN tree ON k.parent = tree.id) "
    "DELETE FROM registry_values WHERE key IN tree";
constexpr const char* kDeleteTreeKeys =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
    "SELECT k.id FROM registry_keys AS k JOIN tree ON k.parent = tree.id) "
    "DELETE FROM registry_keys WHERE id IN tree AND id <> ?2";
// Enumeration by index: OFFSET for a jump, and the next entry after the one
// last answered (keyset, through the (parent, fold) index) for the usual
// walk with growing indexes, so that a whole walk is linear.
constexpr const char* kSubkeyAt =
    "SELECT name, fold FROM registry_keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2";
constexpr const char* kSubkeyAfter =
    "SELECT name, fold FROM registry_keys WHERE parent = ?1 AND fold > ?2 ORDER BY fold LIMIT 1";
constexpr const char* kMergedSubkeyAt =
    "SELECT name, fold FROM registry_keys WHERE parent = ?1 UNION ALL "
    "SELECT name, fold FROM registry_keys AS m WHERE m.parent = ?2 AND NOT EXISTS("
    "SELECT 1 FROM registry_keys AS u WHERE u.parent = ?1 AND u.fold = m.fold) "
    "ORDER BY 2 LIMIT 1 OFFSET ?3";
constexpr const char* kMergedSubkeyAfter =
    "SELECT name, fold FROM registry_keys WHERE parent = ?1 AND fold > ?3 UNION ALL "
    "SELECT name, fold FROM registry_keys AS m WHERE m.parent = ?2 AND m.fold > ?3 AND NOT EXISTS("
    "SELECT 1 FROM registry_keys AS u WHERE u.parent = ?1 AND u.fold = m.fold) "
    "ORDER BY 2 LIMIT 1";
constexpr const char* kSubkeyInfo =
    "SELECT count(*), coalesce(max(length(name)), 0) FROM ("
    "SELECT name FROM registry_keys WHERE parent = ?1 UNION ALL "
    "SELECT name FROM registry_keys AS m WHERE m.parent = ?2 AND NOT EXISTS("
    "SELECT 1 FROM registry_keys AS u WHERE u.parent = ?1 AND u.fold = m.fold))";
constexpr const char* kValueInfo =
    "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0) "
    "FROM registry_values WHERE key = ?1";
constexpr const char* kLastWrite = "SELECT last_write FROM registry_keys WHERE id = ?1";
constexpr const char* kGetValue =
    "SELECT type, data FROM registry_values WHERE key = ?1 AND fold = ?2";
constexpr const char* kSetValue =
    "INSERT INTO registry_values(key, fold, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data";
constexpr const char* kDeleteValue = "DELETE FROM registry_values WHERE key = ?1 AND fold = ?2";
constexpr const char* kValueAt =
    "SELECT name, type, data, id FROM registry_values WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2";
constexpr const char* kValueAfter =
    "SELECT name, type, data, id FROM registry_values WHERE key = ?1 AND id > ?2 ORDER BY id "
    "LIMIT 1";
constexpr const char* kDataVersion = "PRAGMA data_version";

constexpr const char* kCountTables =
    "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
    "name IN ('registry_keys', 'registry_values')";

constexpr Win32Error kIoFailed = Win32Error::kRegistryIoFailed;

std::int64_t AsInt(std::uint64_t value) { return static_cast<std::int64_t>(value); }

// Runs a one-row integer query such as a PRAGMA; false on any error.
bool QueryInteger(sqlite3* db, const char* sql, std::int64_t& out) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return false;
  }
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
  if (sqlite3_step(raw) != SQLITE_ROW) return false;
  out = sqlite3_column_int64(raw, 0);
  return true;
}

struct FileIdentity {
  std::int64_t application_id = 0;
  std::int64_t version = 0;
  std::int64_t objects = 0;
};

bool ReadIdentity(sqlite3* db, FileIdentity& identity) {
  return QueryInteger(db, "PRAGMA application_id", identity.application_id) &&
         QueryInteger(db, "PRAGMA user_version", identity.version) &&
         QueryInteger(db, "SELECT count(*) FROM sqlite_master", identity.objects);
}

bool IsBlank(const FileIdentity& identity) {
  return identity.application_id == 0 && identity.version == 0 && identity.objects == 0;
}

// Checks that the file is ours; empty `reason` when it is.
std::string RefusalReason(const FileIdentity& identity) {
  if (identity.application_id != kApplicationId) return "it is not a registry database";
  if (identity.version > kSchemaVersion) {
    return "it was written by a newer version (schema " + std::to_string(identity.version) +
           ", this program reads up to " + std::to_string(kSchemaVersion) + ")";
  }
  if (identity.version < 1) return "its schema version is missing";
  return {};
}

// Checks, still without writing, that a file of ours holds the registry's
// tables and that SQLite's quick check finds no damaged page; empty when it
// is sound. The quick check reads every page once: well under 1 ms for a
// new root's database (36 KB), about 0.15 s for one of 11 MB (100 000 keys
// and as many values).
std::string CheckContents(SqliteConnection& db) {
  std::int64_t tables = 0;
  if (!QueryInteger(db.handle(), kCountTables, tables)) return db.LastError();
  if (tables != 2) return "it holds no registry tables";
  Statement check(db, "PRAGMA quick_check(1)");
  if (check.Next() != Statement::Step::kRow) return "it is damaged (" + db.LastError() + ")";
  const auto result = check.Blob(0);
  const std::string text(result.begin(), result.end());
  if (text != "ok") return "it is damaged (" + text + ")";
  return {};
}

}  // namespace

std::uint64_t FileTimeNow() {
  constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
  const auto since_unix = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return kUnixEpochAsFileTime + static_cast<std::uint64_t>(since_unix.count()) / 100u;
}

std::unique_ptr<RegistryStore> RegistryStore::Open(const std::filesystem::path& file,
                                                   std::string* error) {
  auto connection = SqliteConnection::Open(file, error);
  if (connection == nullptr) return nullptr;
  sqlite3_busy_timeout(connection->handle(), kBusyTimeoutMs);
  std::unique_ptr<RegistryStore> store(new RegistryStore(std::move(connection)));
  if (!store->PrepareSchema(error)) return nullptr;
  return store;
}

bool RegistryStore::PrepareSchema(std::string* error) {
  sqlite3* db = db_->handle();
  const auto fail = [&](const std::string& why) {
    if (error != nullptr)
      *error =
          "cannot use " + std::string(sqlite3_db_filename(db, "main")) + " as the registry: " + why;
    return false;
  };
  // Only reads until the file is known to be ours (or blank).
  FileIdentity identity;
  if (!ReadIdentity(db, identity)) return fail(db_->LastError());
  if (IsBlank(identity)) {
    if (!db_->Execute("BEGIN IMMEDIATE")) return fail(db_->LastError());
    bool ok = ReadIdentity(db, identity);
    if (ok && IsBlank(identity)) {  // not made meanwhile by another process
      ok = db_->Execute(kCreateSchema);
      const std::uint64_t now = FileTimeNow();
      for (const auto& [id, name] : {std::pair{kMachineHiveId, u"HKEY_LOCAL_MACHINE"},
                                     std::pair{kUsersHiveId, u"HKEY_USERS"}}) {
        if (!ok) break;
        Statement insert(*db_, kInsertHive);
        ok = insert.Bind(1, id)
                 .Bind(2, FoldKey(name))
                 .Bind(3, Utf16LeBytes(name, false))  // the name exactly as given
                 .Bind(4, AsInt(now))
                 .Run();
      }
      ok = ok && ReadIdentity(db, identity);
    }
    const std::string reason = ok ? std::string() : db_->LastError();
    if (!db_->Execute(ok ? "COMMIT" : "ROLLBACK") && ok) return fail(db_->LastError());
    if (!ok) return fail(reason);
  }
  if (const std::string reason = RefusalReason(identity); !reason.empty()) return fail(reason);
  if (const std::string reason = CheckContents(*db_); !reason.empty()) return fail(reason);

  // WAL lets readers and one writer of several processes work at once. The
  // switch needs a moment alone with the file; it persists once made.
  for (int attempt = 0;; ++attempt) {
    sqlite3_stmt* raw = nullptr;
    bool is_wal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &raw, nullptr) == SQLITE_OK &&
        sqlite3_step(raw) == SQLITE_ROW) {
      const auto* mode = sqlite3_column_text(raw, 0);
      is_wal = mode != nullptr && std::string_view(reinterpret_cast<const char*>(mode)) == "wal";
    }
    sqlite3_finalize(raw);
    if (is_wal) break;
    if (attempt == 100) return fail("cannot switch to WAL mode: " + db_->LastError());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!db_->Execute("PRAGMA synchronous = NORMAL")) return fail(db_->LastError());
  return true;
}

bool RegistryStore::Begin() {
  const bool ok = db_->Execute(depth_ == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT nested");
  if (ok) ++depth_;
  return ok;
}

bool RegistryStore::End(bool commit) {
  --depth_;
  ++writes_;  // a rollback changes what was seen inside the transaction
  if (depth_ == 0) {
    if (commit && db_->Execute("COMMIT")) return true;
    // A failed COMMIT may leave the transaction open; an I/O error may have
    // rolled it back already.
    if (sqlite3_get_autocommit(db_->handle()) == 0) db_->Execute("ROLLBACK");
    return false;
  }
  if (commit) return db_->Execute("RELEASE nested");
  const bool rolled_back = db_->Execute("ROLLBACK TO nested");
  return db_->Execute("RELEASE nested") && rolled_back;
}

bool RegistryStore::BeginRead() {
  Statement begin(*db_, "BEGIN");
  return begin.Run();
}

void RegistryStore::EndRead() {
  Statement commit(*db_, "COMMIT");
  if (!commit.Run() && sqlite3_get_autocommit(db_->handle()) == 0) db_->Execute("ROLLBACK");
}

Win32Error RegistryStore::KeyExists(std::int64_t key) {
  Statement query(*db_, kKeyExists);
  switch (query.Bind(1, key).Next()) {
    case Statement::Step::kRow:
      return Win32Error::kSuccess;
    case Statement::Step::kDone:
      return Win32Error::kFileNotFound;
    case Statement::Step::kError:
      break;
  }
  return kIoFailed;
}

Win32Error RegistryStore::FindSubkey(std::int64_t parent, std::u16string_view name,
                                     std::int64_t& id) {
  Statement query(*db_, kFindSubkey);
  switch (query.Bind(1, parent).Bind(2, FoldKey(name)).Next()) {
    case Statement::Step::kRow:
      id = query.Integer(0);
      return Win32Error::kSuccess;
    case Statement::Step::kDone:
      return Win32Error::kFileNotFound;
    case Statement::Step::kError:
      break;
  }
  return kIoFailed;
}

Win32Error RegistryStore::AddSubkey(std::int64_t parent, std::u16string_view name,
                                    std::int64_t& id) {
  ++writes_;
  const std::int64_t now = AsInt(FileTimeNow());
  {
    Statement insert(*db_, kInsertKey);
    if (!insert.Bind(1, parent)
             .Bind(2, FoldKey(name))
             .Bind(3, Utf16LeBytes(name, false))  // the name exactly as given
             .Bind(4, now)
             .Run()) {
      return kIoFailed;
    }
  }
  id = sqlite3_last_insert_rowid(db_->handle());
  return Touch(parent);
}

Win32Error RegistryStore::HasSubkeys(std::int64_t key, bool& has) {
  Statement query(*db_, kHasSubkeys);
  const auto step = query.Bind(1, key).Next();
  if (step == Statement::Step::kError) return kIoFailed;
  has = step == Statement::Step::kRow;
  return Win32Error::kSuccess;
}

Win32Error RegistryStore::KeyRow(std::int64_t key, std::int64_t& parent, std::u16string& name) {
  Statement query(*db_, kKeyRow);
  switch (query.Bind(1, key).Next()) {
    case Statement::Step::kRow:
      parent = query.Integer(0);
      name = Utf16FromLeBytesWhole(query.Blob(1));
      return Win32Error::kSuccess;
    case Statement::Step::kDone:
      return Win32Error::kFileNotFound;
    case Statement::Step::kError:
      break;
  }
  return kIoFailed;
}

Win32Error RegistryStore::DeleteTree(std::int64_t key, bool keep_key) {
  ++writes_;
  std::int64_t parent = 0;
  std::u16string name;
  if (const auto found = KeyRow(key, parent, name); found != Win32Error::kSuccess) return found;
  {
    Statement values(*db_, kDeleteTreeValues);
    if (!values.Bind(1, key).Run()) return kIoFailed;
  }
  {
    Statement keys(*db_, kDeleteTreeKeys);
    if (!keys.Bind(1, key).Bind(2, keep_key ? key : kNoKey).Run()) return kIoFailed;
  }
  return Touch(keep_key ? key : parent);
}

Win32Error RegistryStore::Touch(std::int64_t key) {
  Statement update(*db_, kTouch);
  return update.Bind(1, key).Bind(2, AsInt(FileTimeNow())).Run() ? Win32Error::kSuccess : kIoFailed;
}

std::int64_t RegistryStore::DataVersion() {
  Statement query(*db_, kDataVersion);
  return query.Next() == Statement::Step::kRow ? query.Integer(0) : -1;
}

bool RegistryStore::Follows(const EnumCursor& cursor, std::int64_t key, std::int64_t merged,
                            std::uint32_t index, std::int64_t version) const {
  return version >= 0 && cursor.version == version && cursor.writes == writes_ &&
         cursor.key == key && cursor.merged == merged && cursor.index + 1 == index;
}

Win32Error RegistryStore::SubkeyAt(std::int64_t key, std::int64_t merged, std::uint32_t index,
                                   std::u16string& name) {
  const std::int64_t version = DataVersion();
  const bool follows = Follows(subkey_cursor_, key, merged, index, version);
  subkey_cursor_.version = -1;
  const char* sql = merged == kNoKey ? (follows ? kSubkeyAfter : kSubkeyAt)
                                     : (follows ? kMergedSubkeyAfter : kMergedSubkeyAt);
  Statement query(*db_, sql);
  query.Bind(1, key);
  const int last = merged == kNoKey ? 2 : 3;
  if (merged != kNoKey) query.Bind(2, merged);
  if (follows) {
    query.Bind(last, subkey_cursor_.fold);
  } else {
    query.Bind(last, std::int64_t{index});
  }
  switch (query.Next()) {
    case Statement::Step::kRow: {
      name = Utf16FromLeBytesWhole(query.Blob(0));
      const auto fold = query.Blob(1);
      subkey_cursor_ = {key, merged, index, {fold.begin(), fold.end()}, 0, version, writes_};
      return Win32Error::kSuccess;
    }
    case Statement::Step::kDone:
      return Win32Error::kNoMoreItems;
    case Statement::Step::kError:
      break;
  }
  return kIoFailed;
}

Win32Error RegistryStore::Info(std::int64_t key, std::int64_t merged, RegistryKeyInfo& info) {
  {
    Statement subkeys(*db_, kSubkeyInfo);
    if (subkeys.Bind(1, key).Bind(2, merged).Next() != Statement::Step::kRow) return kIoFailed;
    info.subkey_count = static_cast<std::uint32_t>(subkeys.Integer(0));
    info.max_subkey_name_length = static_cast<std::uint32_t>(subkeys.Integer(1) / 2);
  }
  {
    Statement values(*db_, kValueInfo);
    if (values.Bind(1, key).Next() != Statement::Step::kRow) return kIoFailed;
    info.value_count = static_cast<std::uint32_t>(values.Integer(0));
    info.max_value_name_length = static_cast<std::uint32_t>(values.Integer(1) / 2);
    info.max_value_data_length = static_cast<std::uint32_t>(values.Integer(2));
  }
  Statement time(*db_, kLastWrite);
  if (time.Bind(1, key).Next() != Statement::Step::kRow) return kIoFailed;
  info.last_write_time = static_cast<std::uint64_t>(time.Integer(0));
  return Win32Error::kSuccess;
}

Win32Error RegistryStore::GetValue(std::int64_t key, std::u16string_view name,
                                   RegistryValue& value) {
  Statement query(*db_, kGetValue);
  switch (query.Bind(1, key).Bind(2, FoldKey(name)).Next()) {
    case Statement::Step::kRow: {
      value.type = static_cast<RegType>(static_cast<std::uint32_t>(query.Integer(0)));
      const auto data = query.Blob(1);
      value.data.assign(data.begin(), data.end());
      return Win32Error::kSuccess;
    }
    case Statement::Step::kDone:
      return Win32Error::kFileNotFound;
    case Statement::Step::kError:
      break;
  }
  return kIoFailed;
}

Win32Error RegistryStore::SetValue(std::int64_t key, std::u16string_view name, RegType type,
                                   std::span<const std::uint8_t> data) {
  ++writes_;
  {
    Statement upsert(*db_, kSetValue);
    if (!upsert.Bind(1, key)
             .Bind(2, FoldKey(name))
             .Bind(3, Utf16LeBytes(name, false))  // the name exactly as given
             .Bind(4, std::int64_t{static_cast<std::uint32_t>(type)})
             .Bind(5, data)
             .Run()) {
      return kIoFailed;
    }
  }
  return Touch(key);
}

Win32Error RegistryStore::DeleteValue(std::int64_t key, std::u16string_view name) {
  ++writes_;
  {
    Statement erase(*db_, kDeleteValue);
    if (!erase.Bind(1, key).Bind(2, FoldKey(name)).Run()) return kIoFailed;
  }
  if (sqlite3_changes(db_->handle()) == 0) return Win32Error::kFileNotFound;
  return Touch(key);
}

Win32Error RegistryStore::ValueAt(std::int64_t key, std::uint32_t index, std::u16string& name,
                                  RegistryValue* value) {
  const std::int64_t version = DataVersion();
  const bool follows = Follows(value_cursor_, key, kNoKey, index, version);
  value_cursor_.version = -1;
  Statement query(*db_, follows ? kValueAfter : kValueAt);
  query.Bind(1, key).Bind(2, follows ? value_cursor_.row : std::int64_t{index});
  switch (query.Next()) {
    case Statement::Step::kRow:
      name = Utf16FromLeBytesWhole(query.Blob(0));
      if (value != nullptr) {
        value->type = static_cast<RegType>(static_cast<std::uint32_t>(query.Integer(1)));
        const auto data = query.Blob(2);
        value->data.assign(data.begin(), data.end());
      }
      value_cursor_ = {key, kNoKey, index, {}, query.Integer(3), version, writes_};
      return Win32Error::kSuccess;
    case Statement::Step::kDone:
      return Win32Error::kNoMoreItems;
    case Statement::Step::kError:
      break;
  }
  return kIoFailed;
}

}  // namespace Zerapet::Platform::registry_impl
