#include "native-storage/record_search.hpp"

#include <array>
#include <string_view>

#include "native-storage/sqlite_connection.hpp"
#include "native-storage/storage_request.hpp"

namespace tervalon::storage {
namespace {

// Every table the store writes; a text found in any of them counts, so a book
// file stays while any record, of any kind, still names it.
constexpr std::array<const char*, 4> kNamingTables{"books", "nodes", "syncRecords", "meta"};

// Moves from `missing` to `found` every text that occurs in a record of
// `table`: one pass over the table, however many texts are asked about.
Result<void> search_table(Connection& db, const char* table, std::set<std::string>& missing,
                          std::set<std::string>& found) {
  auto statement = db.prepare(std::string("SELECT data FROM ") + table);
  if (!statement) return fail(statement.error());
  while (!missing.empty()) {
    auto row = statement.value()->step();
    if (!row) return fail(row.error());
    if (!row.value()) break;
    const std::string data = statement.value()->column_text(0);
    for (auto text = missing.begin(); text != missing.end();) {
      if (data.find(*text) == std::string::npos) {
        ++text;
        continue;
      }
      found.insert(*text);
      text = missing.erase(text);
    }
  }
  statement.value()->reset();
  return {};
}

// The texts that are the last part of some book's `filePath`: one pass over
// the books, which name almost every file asked about, so that only the few
// others need a search through every record.
Result<std::set<std::string>> book_file_names(Connection& db, const std::vector<std::string>& texts) {
  const std::set<std::string, std::less<>> wanted(texts.begin(), texts.end());
  auto statement = db.prepare("SELECT json_extract(data, '$.filePath') FROM books");
  if (!statement) return fail(statement.error());
  std::set<std::string> found;
  for (;;) {
    auto row = statement.value()->step();
    if (!row) return fail(row.error());
    if (!row.value()) break;
    const std::string path = statement.value()->column_text(0);
    std::string_view name = path;
    if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (auto match = wanted.find(name); match != wanted.end()) found.insert(*match);
  }
  statement.value()->reset();
  return found;
}

}  // namespace

Result<std::set<std::string>> texts_in_records(const std::string& database_path, const std::vector<std::string>& texts) {
  auto opened = Connection::open_existing(database_path);
  if (!opened) return fail(opened.error());
  Connection& db = opened.value();
  if (auto set = db.set_busy_timeout(kBusyTimeoutMs); !set) return fail(set.error());
  // One read transaction: every table is seen as of the same moment.
  if (auto read_only = db.execute("PRAGMA query_only=1; BEGIN"); !read_only) return fail(read_only.error());
  auto found = book_file_names(db, texts);
  if (!found) return fail(found.error());
  std::set<std::string> missing;
  for (const std::string& text : texts) {
    if (!found.value().contains(text)) missing.insert(text);
  }
  for (const char* table : kNamingTables) {
    if (auto searched = search_table(db, table, missing, found.value()); !searched) return fail(searched.error());
  }
  (void)db.execute("COMMIT");
  return found;
}

}  // namespace tervalon::storage
