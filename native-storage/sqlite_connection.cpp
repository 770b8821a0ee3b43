/*
 * Wraps the SQLite calls so that failures come back as `Result` errors and handles are released by
 * their owners. A connection keeps the statements it prepared in a map keyed by their SQL. A
 * caller prepares, binds, steps, and reads columns only while `step` has reported a row.
 */
#include "native-storage/sqlite_connection.hpp"

#include <climits>

namespace tervalon::storage {

std::string Statement::last_error() const {
  return sqlite3_errmsg(sqlite3_db_handle(handle_.get()));
}

Result<void> Statement::bind_text(int index, std::string_view text) {
  // The engine takes the length as an int, and a larger size would be narrowed to a wrong one.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return fail(sqlite3_errstr(SQLITE_TOOBIG));
  // SQLITE_TRANSIENT makes the engine copy the bytes, so `text` may go away before the statement
  // is stepped.
  int rc = sqlite3_bind_text(handle_.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) return fail(last_error());
  return {};
}

Result<void> Statement::bind_null(int index) {
  if (sqlite3_bind_null(handle_.get(), index) != SQLITE_OK) return fail(last_error());
  return {};
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(handle_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(last_error());
}

Result<void> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return fail(row.error());
    if (!row.value()) return {};
  }
}

std::string Statement::column_text(int column) const {
  // The text is fetched before its byte count, so the count belongs to the UTF-8 form; a NULL
  // column reads as an empty string.
  auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle_.get(), column));
  if (text == nullptr) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(handle_.get(), column)));
}

void Statement::reset() {
  sqlite3_reset(handle_.get());
  // A reset alone keeps the old bindings, which would leak into the next use.
  sqlite3_clear_bindings(handle_.get());
}

Result<Connection> Connection::open(const std::string& path) {
  return open_with(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
}

Result<Connection> Connection::open_existing(const std::string& path) {
  return open_with(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
}

Result<Connection> Connection::open_with(const std::string& path, int flags) {
  // `c_str` would end at the embedded NUL and open a different, shorter path.
  if (path.find('\0') != std::string::npos) return fail(sqlite3_errstr(SQLITE_CANTOPEN));
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // SQLite can hand out a handle even when opening fails; owning it before the check gets it
  // closed on that path too.
  Connection connection(raw);
  if (rc != SQLITE_OK) {
    return fail(raw != nullptr ? connection.last_error() : std::string(sqlite3_errstr(rc)));
  }
  sqlite3_extended_result_codes(raw, 1);
  return connection;
}

std::string Connection::last_error() const { return sqlite3_errmsg(handle_.get()); }

Result<void> Connection::set_busy_timeout(int milliseconds) {
  if (sqlite3_busy_timeout(handle_.get(), milliseconds) != SQLITE_OK) return fail(last_error());
  return {};
}

Result<void> Connection::execute(const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(handle_.get(), sql, nullptr, nullptr, &message);
  std::unique_ptr<char, decltype(&sqlite3_free)> owned(message, &sqlite3_free);
  if (rc != SQLITE_OK) return fail(owned ? std::string(owned.get()) : last_error());
  return {};
}

Result<Statement*> Connection::prepare(const std::string& sql) {
  if (auto found = statements_.find(sql); found != statements_.end()) {
    // Callers with the same SQL share one statement, so asking again while its rows are still
    // being read ends that reading.
    found->second.reset();
    return &found->second;
  }
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(handle_.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
  Statement statement(raw);
  if (rc != SQLITE_OK) return fail(last_error());
  // Map entries keep their address as others are added, so pointers returned earlier stay valid.
  auto [slot, inserted] = statements_.emplace(sql, std::move(statement));
  (void)inserted;
  return &slot->second;
}

bool Connection::in_transaction() const { return sqlite3_get_autocommit(handle_.get()) == 0; }

}  // namespace tervalon::storage
