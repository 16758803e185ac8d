// A thin RAII layer over one SQLite connection: cached prepared statements
// and typed access to their parameters and columns.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>

namespace Zerapet::Platform::registry_impl {

class SqliteConnection {
 public:
  // Opens (creating when missing) the file; null and `error` on failure.
  static std::unique_ptr<SqliteConnection> Open(const std::filesystem::path& file,
                                                std::string* error);

  // A prepared statement kept for the connection's lifetime, keyed by the
  // address of its (static) SQL text; null when it does not compile.
  sqlite3_stmt* Cached(const char* sql);
  // Runs statements that return no rows.
  bool Execute(const char* sql);
  std::string LastError() const;
  sqlite3* handle() const { return db_.get(); }

 private:
  struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };
  explicit SqliteConnection(sqlite3* db) : db_(db) {}

  std::unique_ptr<sqlite3, CloseDatabase> db_;
  // Declared after db_: finalized before the connection closes.
  std::unordered_map<const char*, std::unique_ptr<sqlite3_stmt, FinalizeStatement>> statements_;
};

// One use of a cached statement; reset (and its bindings cleared) when it
// goes out of scope. At most one Statement per SQL text may be alive.
class Statement {
 public:
  enum class Step { kRow, kDone, kError };

  Statement(SqliteConnection& connection, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return statement_ != nullptr && bind_ok_; }
  Statement& Bind(int index, std::int64_t value);
  // Binds the bytes as a BLOB (an empty span is an empty BLOB, never NULL).
  Statement& Bind(int index, std::span<const std::uint8_t> bytes);
  Step Next();
  // Runs a statement that returns no rows.
  bool Run() { return Next() == Step::kDone; }

  std::int64_t Integer(int column) const;
  std::span<const std::uint8_t> Blob(int column) const;

 private:
  sqlite3_stmt* statement_;
  bool bind_ok_ = true;
};

}  // namespace Zerapet::Platform::registry_impl
