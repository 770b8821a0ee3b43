#pragma once
// The four tables of the library and how a record becomes a row and back:
// row id, `book_id`, and the record as compact JSON text with sorted members.
#include <optional>
#include <string>
#include <string_view>

#include "native-storage/json_values.hpp"
#include "native-storage/sqlite_connection.hpp"
#include "platform/result.hpp"

namespace tervalon::storage {

// Creates what is missing; changes nothing on a library that already has it.
inline constexpr const char* kSchemaBatch =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=FULL;"
    "CREATE TABLE IF NOT EXISTS books(id TEXT PRIMARY KEY, book_id TEXT, data TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS nodes(id TEXT PRIMARY KEY, book_id TEXT, data TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS nodes_book ON nodes(book_id);"
    "CREATE TABLE IF NOT EXISTS syncRecords(id TEXT PRIMARY KEY, book_id TEXT, data TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS sync_book ON syncRecords(book_id);"
    "CREATE TABLE IF NOT EXISTS meta(id TEXT PRIMARY KEY, book_id TEXT, data TEXT NOT NULL);";

// Compact JSON, object members in byte order of their names, non-ASCII
// characters written as UTF-8; fails only on text that is not UTF-8.
Result<std::string> to_row_text(const Json& record);
Result<Json> parse_row_text(const std::string& text);

Result<void> check_table(std::string_view table);

Result<void> upsert_record(Connection& db, std::string_view table, const Json& record);
Result<std::optional<Json>> get_record(Connection& db, std::string_view table, std::string_view id);
// Every row (or every row of one book) in ascending row id order, as an array.
Result<Json> list_records(Connection& db, std::string_view table, const std::string* book_id);
// The `meta` row that marks a book as unfinished while its import stores it in
// batches: `unfinished-import:<book id>`.
inline constexpr std::string_view kUnfinishedPrefix = "unfinished-import:";
// As `list_records`, leaving out the rows of unfinished books (in `meta`, every
// row), written as one JSON array of the rows as they are stored.
Result<std::string> list_whole_book_rows_text(Connection& db, std::string_view table, const std::string* book_id);
Result<void> delete_record(Connection& db, std::string_view table, std::string_view id);
Result<void> delete_all_rows(Connection& db, std::string_view table);
Result<void> delete_nodes_of_book(Connection& db, std::string_view book_id);
Result<void> delete_sync_records_of_book(Connection& db, std::string_view book_id);

}  // namespace tervalon::storage
