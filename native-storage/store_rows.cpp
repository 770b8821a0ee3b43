/*
 * Turns JSON records into table rows and reads them back over one SQLite connection. Writes derive
 * a row key from the record's own members, serialize the record and upsert it; reads select the
 * stored text in row id order and either parse each row or splice the texts into one array. Table
 * names given by a caller are pasted into the SQL, so they pass `check_table` before a statement
 * is prepared, while ids and book ids are bound as parameters. Nothing here begins or ends a
 * transaction; that is left to the caller, and SQL failures come back as a `Result`.
 */
#include "native-storage/store_rows.hpp"

#include <array>

#include "native-storage/json_check.hpp"

namespace tervalon::storage {
namespace {

// The match in `check_table` is exact and case-sensitive, so "Books" is refused. A table added to
// the schema stays unreachable through the functions that take a table name until it is named here
// too.
constexpr std::array<std::string_view, 4> kTables{"books", "nodes", "syncRecords", "meta"};

struct RowKey {
  std::string id;
  std::optional<std::string> book_id;
};

// A sync record's row id joins two members, so type "node" with id "n1" becomes "node:n1"; the
// other tables take theirs from one member. A required member that is absent fails before any SQL
// is prepared.
Result<RowKey> row_key(std::string_view table, const Json& record) {
  RowKey key;
  if (table == "syncRecords") {
    const std::string* type = text_member(record, "type");
    if (type == nullptr) return fail("Missing type");
    const std::string* id = text_member(record, "id");
    if (id == nullptr) return fail("Missing id");
    key.id = *type + ":" + *id;
  } else if (table == "meta") {
    const std::string* name = text_member(record, "key");
    if (name == nullptr) return fail("Missing key");
    key.id = *name;
  } else {
    const std::string* id = text_member(record, "id");
    if (id == nullptr) return fail("Missing id");
    key.id = *id;
  }
  // A book belongs to itself, so filtering `books` by `book_id` finds its row. Elsewhere `bookId`
  // is optional, and a key left without it is stored as NULL.
  if (table == "books") {
    key.book_id = key.id;
  } else if (const std::string* book = text_member(record, "bookId")) {
    key.book_id = *book;
  }
  return key;
}

// SQL parameters cannot stand for a table name, hence the splicing: the caller must have run
// `check_table` first. The statement is handed out as a plain pointer that callers here do not
// free.
Result<Statement*> prepare_for(Connection& db, std::string_view table, std::string_view before,
                               std::string_view after) {
  std::string sql;
  sql.append(before).append(table).append(after);
  return db.prepare(sql);
}

Result<Json> read_rows(Statement& statement) {
  Json rows = Json::array();
  for (;;) {
    auto row = statement.step();
    if (!row) return fail(row.error());
    if (!row.value()) return rows;
    auto record = parse_row_text(statement.column_text(0));
    if (!record) return fail(record.error());
    rows.push_back(std::move(record).value());
  }
}

// The rows go out as they are stored, each only checked to be one whole JSON
// value: building every record and writing it out again took nine tenths of
// a thousand nodes' listing.
Result<std::string> read_row_texts(Statement& statement) {
  std::string rows = "[";
  for (;;) {
    auto row = statement.step();
    if (!row) return fail(row.error());
    if (!row.value()) break;
    std::string text = statement.column_text(0);
    // The parser runs only on a refused row, to get its error text; should it accept the text
    // after all, the fixed message is used.
    if (!is_one_json_value(text)) {
      auto unreadable = parse_row_text(text);
      return fail(unreadable ? std::string("Unreadable row") : unreadable.error());
    }
    // Anything past the opening bracket means a row is already in, so rows {"a":1} and {"b":2}
    // give [{"a":1},{"b":2}] and no rows give [].
    if (rows.size() > 1) rows.push_back(',');
    rows.append(text);
  }
  rows.push_back(']');
  return rows;
}

// A null `book_id` selects the whole table; a pointer to an empty string still filters.
Result<Statement*> select_rows(Connection& db, std::string_view table, const std::string* book_id) {
  if (auto known = check_table(table); !known) return fail(known.error());
  auto statement = book_id != nullptr
                       ? prepare_for(db, table, "SELECT data FROM ", " WHERE book_id=?1 ORDER BY id")
                       : prepare_for(db, table, "SELECT data FROM ", " ORDER BY id");
  if (!statement) return fail(statement.error());
  if (book_id != nullptr) {
    if (auto bound = statement.value()->bind_text(1, *book_id); !bound) return fail(bound.error());
  }
  return statement;
}

Result<Statement*> select_whole_book_rows(Connection& db, std::string_view table, const std::string* book_id) {
  // The marker rows live in `meta` itself, so that table is listed without the filter.
  if (table == "meta") return select_rows(db, table, book_id);
  if (auto known = check_table(table); !known) return fail(known.error());
  std::string sql = "SELECT data FROM ";
  // For book "b1" the subquery looks for a `meta` row with id "unfinished-import:b1" and hides the
  // row if it exists. A row whose `book_id` is NULL stays listed, because joining text with NULL
  // gives NULL, which equals no id. The prefix sits inside a quoted SQL literal, so it must not
  // contain a single quote.
  sql.append(table).append(" AS row WHERE NOT EXISTS (SELECT 1 FROM meta WHERE meta.id='");
  sql.append(kUnfinishedPrefix).append("'||row.book_id)");
  if (book_id != nullptr) sql.append(" AND row.book_id=?1");
  sql.append(" ORDER BY row.id");
  auto statement = db.prepare(sql);
  if (!statement) return fail(statement.error());
  if (book_id != nullptr) {
    if (auto bound = statement.value()->bind_text(1, *book_id); !bound) return fail(bound.error());
  }
  return statement;
}

}  // namespace

Result<std::string> to_row_text(const Json& record) {
  try {
    return record.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception& error) {
    return fail(error.what());
  }
}

Result<Json> parse_row_text(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& error) {
    return fail(error.what());
  }
}

Result<void> check_table(std::string_view table) {
  for (auto known : kTables) {
    if (table == known) return {};
  }
  return fail("Unknown storage table");
}

Result<void> upsert_record(Connection& db, std::string_view table, const Json& record) {
  auto key = row_key(table, record);
  if (!key) return fail(key.error());
  if (auto known = check_table(table); !known) return known;
  auto text = to_row_text(record);
  if (!text) return fail(text.error());
  // On an existing id both other columns are replaced, so a record that has lost its `bookId` sets
  // the column back to NULL.
  auto statement = prepare_for(db, table, "INSERT INTO ",
                               " (id,book_id,data) VALUES (?1,?2,?3) ON CONFLICT(id) DO UPDATE SET "
                               "book_id=excluded.book_id,data=excluded.data");
  if (!statement) return fail(statement.error());
  Statement& insert = *statement.value();
  const RowKey& row = key.value();
  if (auto bound = insert.bind_text(1, row.id); !bound) return bound;
  auto bound_book = row.book_id ? insert.bind_text(2, *row.book_id) : insert.bind_null(2);
  if (!bound_book) return bound_book;
  if (auto bound = insert.bind_text(3, text.value()); !bound) return bound;
  return insert.run();
}

Result<std::optional<Json>> get_record(Connection& db, std::string_view table, std::string_view id) {
  if (auto known = check_table(table); !known) return fail(known.error());
  auto statement = prepare_for(db, table, "SELECT data FROM ", " WHERE id=?1");
  if (!statement) return fail(statement.error());
  Statement& select = *statement.value();
  if (auto bound = select.bind_text(1, id); !bound) return fail(bound.error());
  auto row = select.step();
  if (!row) return fail(row.error());
  // No row is a success with an empty optional, which callers must tell apart from a failure.
  if (!row.value()) return std::optional<Json>();
  auto record = parse_row_text(select.column_text(0));
  // Release the read cursor now rather than when the statement is next used.
  select.reset();
  if (!record) return fail(record.error());
  return std::optional<Json>(std::move(record).value());
}

Result<Json> list_records(Connection& db, std::string_view table, const std::string* book_id) {
  auto select = select_rows(db, table, book_id);
  if (!select) return fail(select.error());
  return read_rows(*select.value());
}

Result<std::string> list_whole_book_rows_text(Connection& db, std::string_view table, const std::string* book_id) {
  auto select = select_whole_book_rows(db, table, book_id);
  if (!select) return fail(select.error());
  return read_row_texts(*select.value());
}

Result<void> delete_record(Connection& db, std::string_view table, std::string_view id) {
  if (auto known = check_table(table); !known) return known;
  auto statement = prepare_for(db, table, "DELETE FROM ", " WHERE id=?1");
  if (!statement) return fail(statement.error());
  if (auto bound = statement.value()->bind_text(1, id); !bound) return bound;
  return statement.value()->run();
}

Result<void> delete_all_rows(Connection& db, std::string_view table) {
  if (auto known = check_table(table); !known) return known;
  auto statement = prepare_for(db, table, "DELETE FROM ", "");
  if (!statement) return fail(statement.error());
  return statement.value()->run();
}

namespace {

Result<void> delete_by_book(Connection& db, const char* sql, std::string_view book_id) {
  auto statement = db.prepare(sql);
  if (!statement) return fail(statement.error());
  if (auto bound = statement.value()->bind_text(1, book_id); !bound) return bound;
  return statement.value()->run();
}

}  // namespace

// Rows with a NULL `book_id` do not match the equality and so stay.
Result<void> delete_nodes_of_book(Connection& db, std::string_view book_id) {
  return delete_by_book(db, "DELETE FROM nodes WHERE book_id=?1", book_id);
}

Result<void> delete_sync_records_of_book(Connection& db, std::string_view book_id) {
  return delete_by_book(db, "DELETE FROM syncRecords WHERE book_id=?1", book_id);
}

}  // namespace tervalon::storage
