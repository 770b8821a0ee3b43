/*
 * Carries out one named request on the library's tables and answers with JSON text.
 * `run_storage_action` checks the owner, then passes the request to one handler and serialises its
 * result; a listing returns its text directly. Handlers stop at the first error without undoing
 * earlier writes, so the caller must hold a transaction around the request and roll it back on
 * failure. Handlers share state through `meta`: the owner, the migration mark and a mark for each
 * unfinished book.
 */
#include "native-storage/storage_actions.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "native-storage/commit_action.hpp"
#include "native-storage/id_text.hpp"
#include "native-storage/request_members.hpp"
#include "native-storage/store_rows.hpp"

namespace tervalon::storage {
namespace {

constexpr const char* kOwnerKey = "account-owner";
// `migrate_action` looks only at whether this row exists, not at its value.
constexpr const char* kMigratedKey = "indexeddb-migrated";
// Clearing, the emptiness test and the migration copy all run over this list, so a table missing
// from it would be neither emptied nor moved.
constexpr std::array<const char*, 4> kTablesInOrder{"books", "nodes", "syncRecords", "meta"};

// A request without a text `expectedOwner` passes unchecked. One that names an owner also fails
// when the library has no owner yet, not just when it has another.
Result<void> check_owner(Connection& db, const Json& args) {
  const std::string* expected = text_member(args, "expectedOwner");
  if (expected == nullptr) return {};
  auto owner = get_record(db, "meta", kOwnerKey);
  if (!owner) return fail(owner.error());
  if (!owner.value() || !member_is_text(*owner.value(), "value", *expected)) {
    return fail("Local library account changed before saving");
  }
  return {};
}

Result<void> mark_migrated(Connection& db) {
  return upsert_record(db, "meta", Json{{"key", kMigratedKey}, {"value", true}});
}

Result<Json> get_action(Connection& db, const Json& args) {
  auto table = require_str(args, "table");
  if (!table) return fail(table.error());
  auto id = require_str(args, "id");
  if (!id) return fail(id.error());
  auto record = get_record(db, table.value(), id.value());
  if (!record) return fail(record.error());
  // A row that is not there is an answer, JSON null, and not an error.
  return record.value() ? std::move(*record.value()) : Json(nullptr);
}

Result<Json> put_action(Connection& db, const Json& args) {
  auto values = require_array(args, "values");
  if (!values) return fail(values.error());
  for (const Json& record : *values.value()) {
    // Checked once per record, so an empty `values` succeeds even without a `table`.
    auto table = require_str(args, "table");
    if (!table) return fail(table.error());
    if (auto written = upsert_record(db, table.value(), record); !written) return fail(written.error());
  }
  return Json(nullptr);
}

Result<std::string> list_action(Connection& db, const Json& args) {
  auto table = require_str(args, "table");
  if (!table) return fail(table.error());
  // An unfinished book is nobody's to see, least of all a sync run's.
  return list_whole_book_rows_text(db, table.value(), text_member(args, "bookId"));
}

Result<Json> remove_action(Connection& db, const Json& args) {
  auto ids = require_array(args, "ids");
  if (!ids) return fail(ids.error());
  for (const Json& id : *ids.value()) {
    auto table = require_str(args, "table");
    if (!table) return fail(table.error());
    // Ids are checked as they are reached: for `["a", 5]` the deletion of "a" has already run when
    // 5 fails, and only the caller's rollback takes it back.
    if (!id.is_string()) return fail("Invalid row ID");
    if (auto deleted = delete_record(db, table.value(), id.get_ref<const std::string&>()); !deleted) {
      return fail(deleted.error());
    }
  }
  return Json(nullptr);
}

Result<Json> bind_action(Connection& db, const Json& args) {
  auto user = require_str(args, "userId");
  if (!user) return fail(user.error());
  const std::string& user_id = user.value();
  if (!is_id_text(user_id)) return fail("Invalid Tervalon account ID");
  auto owner = get_record(db, "meta", kOwnerKey);
  if (!owner) return fail(owner.error());
  // Binding the same account again is accepted and rewrites the same row. The texts are compared
  // exactly, so an id that differs only in the case of its hex digits counts as another account.
  if (owner.value() && !member_is_text(*owner.value(), "value", user_id)) {
    return fail("This local library belongs to another Tervalon account");
  }
  if (auto written = upsert_record(db, "meta", Json{{"key", kOwnerKey}, {"value", user_id}}); !written) {
    return fail(written.error());
  }
  return Json(nullptr);
}

Result<Json> clear_action(Connection& db) {
  for (const char* table : kTablesInOrder) {
    // Emptying `meta` also drops the owner and the marks of unfinished books, so the library can
    // afterwards be bound to a different account.
    if (auto cleared = delete_all_rows(db, table); !cleared) return fail(cleared.error());
  }
  // Has to follow the loop, which deletes this mark with the rest of `meta`; without it a later
  // `migrate` could fill the cleared library again.
  if (auto marked = mark_migrated(db); !marked) return fail(marked.error());
  return Json(nullptr);
}

Result<Json> attach_action(Connection& db, const Json& args) {
  Json expected = member_or_null(args, "expected");
  auto id = require_str(expected, "id");
  if (!id) return fail(id.error());
  auto stored = get_record(db, "books", id.value());
  if (!stored) return fail(stored.error());
  if (!stored.value()) return fail("Book was deleted during download");
  // Works on the record as stored now, not on the caller's `expected`, so other changes made to
  // the book during the download are kept.
  Json book = std::move(*stored.value());
  for (const char* name : {"sha256", "size", "format"}) {
    // A member missing on one side equals an explicit null on the other, while a size of 100
    // against 100.0 counts as changed.
    if (!same_json(member_or_null(book, name), member_or_null(expected, name))) {
      return fail("Book source metadata changed during download");
    }
  }
  // Without a `filePath` in the request the book's path becomes null.
  book["filePath"] = member_or_null(args, "filePath");
  if (auto written = upsert_record(db, "books", book); !written) return fail(written.error());
  return book;
}

// An incoming library with nothing in it cannot overwrite anything, so it
// only records the move; refusing it would refuse it again on every start.
bool is_empty_library(const Json& args) {
  return std::all_of(kTablesInOrder.begin(), kTablesInOrder.end(), [&](const char* table) {
    const Json* rows = member(args, table);
    // A table that is missing or not an array makes the library count as not empty, so
    // `migrate_action` goes on to its full checks instead of just recording the move.
    return rows != nullptr && rows->is_array() && rows->empty();
  });
}

Result<Json> migrate_action(Connection& db, const Json& args) {
  auto marker = get_record(db, "meta", kMigratedKey);
  if (!marker) return fail(marker.error());
  // A library already marked answers null and writes nothing, so repeating the request is harmless
  // to its rows.
  if (marker.value()) return Json(nullptr);
  if (!is_empty_library(args)) {
    // `meta` is left out here because only its owner row stands in the way of a migration; that
    // row is looked up separately below.
    for (const char* table : {"books", "nodes", "syncRecords"}) {
      auto rows = list_records(db, table, nullptr);
      if (!rows) return fail(rows.error());
      if (!rows.value().empty()) return fail("Cannot overwrite an existing SQLite library");
    }
    auto owner = get_record(db, "meta", kOwnerKey);
    if (!owner) return fail(owner.error());
    if (owner.value()) return fail("Cannot overwrite an existing SQLite library");
    for (const char* table : kTablesInOrder) {
      auto rows = require_array(args, table);
      if (!rows) return fail(rows.error());
      for (const Json& record : *rows.value()) {
        if (auto written = upsert_record(db, table, record); !written) return fail(written.error());
      }
    }
  }
  // Reached after a full copy or for an empty incoming library, never after a failed copy, so the
  // mark does not stand for half a migration.
  if (auto marked = mark_migrated(db); !marked) return fail(marked.error());
  return Json(nullptr);
}

// Every sync record of the book other than the book's own becomes a deletion
// that carries the tombstone's change id, never older than it was.
Result<void> bury_book_records(Connection& db, const std::string& book_id, const Json& tombstone) {
  auto records = list_records(db, "syncRecords", &book_id);
  if (!records) return fail(records.error());
  auto tombstone_time = updated_at_of(tombstone);
  Json change_id = member_or_null(tombstone, "changeId");
  // The records were all read into a list beforehand, so the writes below do not disturb the
  // iteration.
  for (Json& record : records.value()) {
    // Keeps a tombstone of type `book`, which `delete_book_action` wrote just before, from being
    // rewritten here.
    if (member_is_text(record, "type", "book")) continue;
    // With a tombstone at 150, a record at 100 moves up to 150 and one at 200 stays at 200.
    auto time = std::max(updated_at_of(record), tombstone_time);
    // Must come before the assignments, since indexing a string or a number by member name throws.
    if (!record.is_object()) return fail("Missing type");
    record["data"] = nullptr;
    record["deleted"] = true;
    record["pending"] = false;
    record["updatedAt"] = time;
    record["changeId"] = change_id;
    if (auto written = upsert_record(db, "syncRecords", record); !written) return written;
  }
  return {};
}

Result<Json> delete_book_action(Connection& db, const Json& args) {
  auto id = require_str(args, "id");
  if (!id) return fail(id.error());
  if (auto deleted = delete_record(db, "books", id.value()); !deleted) return fail(deleted.error());
  if (auto deleted = delete_nodes_of_book(db, id.value()); !deleted) return fail(deleted.error());
  const Json* tombstone = member(args, "tombstone");
  // Without a tombstone object the book and its nodes are still deleted, but its sync records are
  // left as they were.
  if (tombstone != nullptr && tombstone->is_object()) {
    // Written before the other records are buried, because they take their change id and earliest
    // time from it.
    if (auto written = upsert_record(db, "syncRecords", *tombstone); !written) return fail(written.error());
    if (auto buried = bury_book_records(db, id.value(), *tombstone); !buried) return fail(buried.error());
  }
  return Json(nullptr);
}

// Builds the `meta` key of a book's unfinished mark; importing and discarding both use it, so they
// find the same row.
std::string unfinished_key(std::string_view book_id) {
  std::string key(kUnfinishedPrefix);
  key.append(book_id);
  return key;
}

// A batch of a new book stored in several: `begin` marks the book unfinished,
// `continue` and `complete` need it still marked (an unfinished book taken
// away meanwhile takes every later batch with it), `complete` makes it whole.
Result<void> import_step(Connection& db, const Json& args) {
  const Json* batch = member(args, "importBatch");
  // A commit without a batch is an ordinary one and touches no mark.
  if (batch == nullptr || batch->is_null()) return {};
  auto book_id = require_str(*batch, "bookId");
  if (!book_id) return fail(book_id.error());
  auto step = require_str(*batch, "step");
  if (!step) return fail(step.error());
  const std::string key = unfinished_key(book_id.value());
  // An upsert, so `begin` for a book that is already marked starts again without an error.
  if (step.value() == "begin") return upsert_record(db, "meta", Json{{"key", key}, {"value", true}});
  if (step.value() != "continue" && step.value() != "complete") return fail("Unknown import step");
  auto mark = get_record(db, "meta", key);
  if (!mark) return fail(mark.error());
  if (!mark.value()) return fail("The import was stopped before the book was complete");
  // The mark goes before the last batch is written by `commit_changes`; should that fail, the
  // rollback has to bring the mark back, or a partial book would pass as whole.
  if (step.value() == "complete") return delete_record(db, "meta", key);
  return {};
}

Result<Json> commit_action(Connection& db, const Json& args) {
  // Runs first, so a batch for a book discarded meanwhile fails before it stores a row.
  if (auto stepped = import_step(db, args); !stepped) return fail(stepped.error());
  return commit_changes(db, args);
}

// Takes an unfinished book away with every row it stored, records included:
// no listing ever showed them, so none was pushed and no tombstone is due. A
// whole book stays. The answer is the removed book's file, or null.
Result<Json> discard_unfinished_action(Connection& db, const Json& args) {
  auto id = require_str(args, "id");
  if (!id) return fail(id.error());
  const std::string key = unfinished_key(id.value());
  auto mark = get_record(db, "meta", key);
  if (!mark) return fail(mark.error());
  // Without a mark the book is whole or unknown, and nothing is deleted.
  if (!mark.value()) return Json(nullptr);
  auto book = get_record(db, "books", id.value());
  if (!book) return fail(book.error());
  // Read before the row is deleted below; an import that was marked but stored no book row yields
  // null.
  Json file = book.value() ? member_or_null(*book.value(), "filePath") : Json(nullptr);
  if (auto deleted = delete_record(db, "books", id.value()); !deleted) return fail(deleted.error());
  if (auto deleted = delete_nodes_of_book(db, id.value()); !deleted) return fail(deleted.error());
  if (auto deleted = delete_sync_records_of_book(db, id.value()); !deleted) return fail(deleted.error());
  // Once the mark is gone, a late `continue` or `complete` for this book fails in `import_step`.
  if (auto deleted = delete_record(db, "meta", key); !deleted) return fail(deleted.error());
  return file.is_string() ? file : Json(nullptr);
}

// The synchronisation's writes: commits and book deletions run one after
// another inside this request's one transaction, behind its one owner check,
// so a failing step leaves none of them written. The answer tells, step by
// step, whether it wrote (a remote guard may skip a commit).
Result<Json> batch_action(Connection& db, const Json& args) {
  auto steps = require_array(args, "steps");
  if (!steps) return fail(steps.error());
  Json applied = Json::array();
  for (const Json& step : *steps.value()) {
    auto action = require_str(step, "action");
    if (!action) return fail(action.error());
    // Absent `args` become null, in which every member lookup finds nothing, so a required member
    // is reported as missing.
    const Json step_args = member_or_null(step, "args");
    if (action.value() == "commit") {
      // Calls the commit directly and not through `commit_action`, so `import_step` does not run
      // for a batch step.
      auto done = commit_changes_applied(db, step_args);
      if (!done) return fail(done.error());
      applied.push_back(done.value());
    } else if (action.value() == "deleteBook") {
      auto done = delete_book_action(db, step_args);
      if (!done) return fail(done.error());
      // A deletion has no skipped outcome: it either fails the whole batch or counts as applied.
      applied.push_back(true);
    } else {
      return fail("Unknown batch step");
    }
  }
  // One boolean per step, in request order: a commit skipped by its guard followed by a book
  // deletion gives `[false, true]`.
  return applied;
}

// Every action but the listing, whose rows are written out as they are stored.
Result<Json> run_value_action(Connection& db, std::string_view action, const Json& args) {
  if (action == "get") return get_action(db, args);
  if (action == "put") return put_action(db, args);
  if (action == "remove") return remove_action(db, args);
  if (action == "bind") return bind_action(db, args);
  if (action == "attach") return attach_action(db, args);
  if (action == "deleteBook") return delete_book_action(db, args);
  if (action == "clear") return clear_action(db);
  if (action == "commit") return commit_action(db, args);
  if (action == "discardUnfinished") return discard_unfinished_action(db, args);
  if (action == "migrate") return migrate_action(db, args);
  if (action == "batch") return batch_action(db, args);
  // Names are matched exactly, case included; `list` would end here too, so it has to be handled
  // before this function is called.
  return fail("Unknown storage action");
}

}  // namespace

Result<std::string> run_storage_action(Connection& db, std::string_view action, const Json& args) {
  // Comes before every action, reads included, so a request meant for another account's library
  // neither sees nor changes rows.
  if (auto owner = check_owner(db, args); !owner) return fail(owner.error());
  if (action == "list") return list_action(db, args);
  auto value = run_value_action(db, action, args);
  if (!value) return fail(value.error());
  // Writes compact text with non-ASCII characters left as UTF-8. Bytes that are not valid UTF-8
  // become the replacement character, where the default handler would throw.
  return value.value().dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tervalon::storage
