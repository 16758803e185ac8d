#include "platform/registry/sqlite_connection.h"

namespace Zerapet::Platform::registry_impl {

std::unique_ptr<SqliteConnection> SqliteConnection::Open(const std::filesystem::path& file,
                                                         std::string* error) {
  sqlite3* raw = nullptr;
  // A link in the database's place is refused: it could send writes elsewhere.
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
  const int result = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  std::unique_ptr<SqliteConnection> connection(new SqliteConnection(raw));
  if (result != SQLITE_OK) {
    if (error != nullptr) {
      *error = "cannot open " + file.string() + ": " +
               (raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(result));
    }
    return nullptr;
  }
  sqlite3_extended_result_codes(raw, 1);
  return connection;
}

sqlite3_stmt* SqliteConnection::Cached(const char* sql) {
  const auto found = statements_.find(sql);
  if (found != statements_.end()) return found->second.get();
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  statements_.emplace(sql, statement);
  return statement;
}

bool SqliteConnection::Execute(const char* sql) {
  return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string SqliteConnection::LastError() const { return sqlite3_errmsg(db_.get()); }

Statement::Statement(SqliteConnection& connection, const char* sql)
    : statement_(connection.Cached(sql)) {}

Statement::~Statement() {
  if (statement_ == nullptr) return;
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

Statement& Statement::Bind(int index, std::int64_t value) {
  if (statement_ != nullptr && sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) {
    bind_ok_ = false;
  }
  return *this;
}

Statement& Statement::Bind(int index, std::span<const std::uint8_t> bytes) {
  if (statement_ == nullptr) return *this;
  const int result = bytes.empty() ? sqlite3_bind_zeroblob(statement_, index, 0)
                                   : sqlite3_bind_blob64(statement_, index, bytes.data(),
                                                         bytes.size(), SQLITE_TRANSIENT);
  if (result != SQLITE_OK) bind_ok_ = false;
  return *this;
}

Statement::Step Statement::Next() {
  if (!ok()) return Step::kError;
  switch (sqlite3_step(statement_)) {
    case SQLITE_ROW:
      return Step::kRow;
    case SQLITE_DONE:
      return Step::kDone;
    default:
      return Step::kError;
  }
}

std::int64_t Statement::Integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::span<const std::uint8_t> Statement::Blob(int column) const {
  const void* data = sqlite3_column_blob(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  if (data == nullptr || size <= 0) return {};
  return {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)};
}

}  // namespace Zerapet::Platform::registry_impl
