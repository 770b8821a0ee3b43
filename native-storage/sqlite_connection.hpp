#pragma once
// Owning wrappers for one SQLite connection and its prepared statements.
// A connection serves one request at a time (the store's requests on a
// library take turns), so it is opened without the engine's internal mutex.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "platform/result.hpp"

namespace tervalon::storage {

class Statement {
 public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* raw) : handle_(raw) {}

  Result<void> bind_text(int index, std::string_view text);
  Result<void> bind_null(int index);
  // One step: true when a row is ready, false when the statement is done.
  Result<bool> step();
  // Steps until done, for statements that return no rows.
  Result<void> run();
  std::string column_text(int column) const;
  // Makes the statement ready for its next use with fresh bindings.
  void reset();

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* raw) const noexcept { sqlite3_finalize(raw); }
  };
  std::string last_error() const;
  std::unique_ptr<sqlite3_stmt, Finalize> handle_;
};

class Connection {
 public:
  // Opens read-write, creating the file when missing; URI names allowed.
  static Result<Connection> open(const std::string& path);
  // Opens read-write only when the file is already there (no URI names), so
  // looking into a library never creates one.
  static Result<Connection> open_existing(const std::string& path);

  Result<void> set_busy_timeout(int milliseconds);
  // Runs one or more statements that return no rows.
  Result<void> execute(const char* sql);
  // A prepared statement for this text, reused within the connection and
  // reset before it is handed out again.
  Result<Statement*> prepare(const std::string& sql);
  bool in_transaction() const;

 private:
  struct Close {
    void operator()(sqlite3* raw) const noexcept { sqlite3_close_v2(raw); }
  };
  explicit Connection(sqlite3* raw) : handle_(raw) {}
  static Result<Connection> open_with(const std::string& path, int flags);
  std::string last_error() const;

  std::unique_ptr<sqlite3, Close> handle_;
  // Declared after the handle so that statements are finalized first.
  std::map<std::string, Statement, std::less<>> statements_;
};

}  // namespace tervalon::storage
