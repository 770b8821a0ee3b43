/*
 * Applies one batch of book, node and sync-record changes, optionally behind a `remoteGuard`. With
 * a guard, the change is first weighed against the local sync records, then its book is merged
 * with the stored one, and writing starts only after both steps pass. A refusal is an ordinary
 * outcome (false), separate from an error.
 */
#include "native-storage/commit_action.hpp"

#include <optional>

#include "native-storage/request_members.hpp"
#include "native-storage/store_rows.hpp"

namespace tervalon::storage {
namespace {

std::string change_id_of(const Json& record) {
  const std::string* text = text_member(record, "changeId");
  return text != nullptr ? *text : std::string();
}

// The guard's verdict: true when the remote change must not be applied.
Result<bool> guard_refuses(Connection& db, const Json& guard, const std::string& type) {
  auto id = require_str(guard, "id");
  if (!id) return fail(id.error());
  // Sync records are looked up by type and ID, as in "position:b1"; with no local record, this
  // first test refuses nothing.
  auto local = get_record(db, "syncRecords", type + ":" + id.value());
  if (!local) return fail(local.error());
  bool refused = false;
  if (local.value()) {
    const Json& record = *local.value();
    if (is_local_newer(record, guard)) {
      refused = true;
    } else if (member_is_text(record, "type", "book") && is_deleted(record)) {
      // A book deleted here comes back only through another deletion.
      refused = !is_deleted(guard);
    }
  }
  // A change to anything but a book also depends on its book: for a `bookId` of "b1", a deleted
  // "book:b1" refuses it even when it is newer than the local record.
  if (type != "book") {
    auto book_id = require_str(guard, "bookId");
    if (!book_id) return fail(book_id.error());
    auto book_record = get_record(db, "syncRecords", "book:" + book_id.value());
    if (!book_record) return fail(book_record.error());
    if (book_record.value() && is_deleted(*book_record.value())) refused = true;
  }
  return refused;
}

// The book a guarded commit may write, keeping what only this device knows;
// none when a position change arrives for a book that is not stored here.
Result<std::optional<Json>> guarded_book(Connection& db, const Json& incoming, const std::string& type) {
  auto id = require_str(incoming, "id");
  if (!id) return fail(id.error());
  auto stored = get_record(db, "books", id.value());
  if (!stored) return fail(stored.error());
  if (type == "position") {
    if (!stored.value()) return std::optional<Json>();
    Json book = *stored.value();
    book["position"] = member_or_null(incoming, "position");
    book["progress"] = member_or_null(incoming, "progress");
    return std::optional<Json>(std::move(book));
  }
  Json book = incoming;
  // For a book already stored, the three local values replace whatever the sender put there. A
  // book new to this device keeps the incoming ones.
  if (stored.value()) {
    for (const char* local_only : {"filePath", "position", "progress"}) {
      book[local_only] = member_or_null(*stored.value(), local_only);
    }
  }
  return std::optional<Json>(std::move(book));
}

// Order decides overlaps: nodes are written before removals, so an ID in both `nodes` and
// `removedIds` ends up deleted. The first failure returns at once, and this function does not undo
// the writes before it.
Result<void> write_changes(Connection& db, const Json& args, const std::optional<Json>& book) {
  if (book) {
    if (auto written = upsert_record(db, "books", *book); !written) return written;
  }
  auto nodes = require_array(args, "nodes");
  if (!nodes) return fail(nodes.error());
  for (const Json& node : *nodes.value()) {
    if (auto written = upsert_record(db, "nodes", node); !written) return written;
  }
  auto removed = require_array(args, "removedIds");
  if (!removed) return fail(removed.error());
  for (const Json& id : *removed.value()) {
    if (!id.is_string()) return fail("Invalid node ID");
    if (auto deleted = delete_record(db, "nodes", id.get_ref<const std::string&>()); !deleted) return deleted;
  }
  auto records = require_array(args, "records");
  if (!records) return fail(records.error());
  for (const Json& record : *records.value()) {
    if (auto written = upsert_record(db, "syncRecords", record); !written) return written;
  }
  return {};
}

}  // namespace

// Only a boolean true counts; an absent member, null, 1 or "true" reads as not deleted.
bool is_deleted(const Json& record) {
  const Json* deleted = member(record, "deleted");
  return deleted != nullptr && deleted->is_boolean() && deleted->get<bool>();
}

// On equal `updatedAt` the change IDs decide by text order, so "b" beats "a" but "10" loses to
// "9". A missing ID counts as empty text and loses to any other; identical IDs give false, so a
// tie does not hold the remote change back.
bool is_local_newer(const Json& local, const Json& remote) {
  auto local_time = updated_at_of(local);
  auto remote_time = updated_at_of(remote);
  if (local_time > remote_time) return true;
  if (same_member(local, remote, "updatedAt")) return change_id_of(local) > change_id_of(remote);
  return false;
}

Result<bool> commit_changes_applied(Connection& db, const Json& args) {
  const Json* guard = member(args, "remoteGuard");
  const Json* incoming = member(args, "book");
  std::optional<Json> book;
  if (guard != nullptr && guard->is_object()) {
    auto type = require_str(*guard, "type");
    if (!type) return fail(type.error());
    auto refused = guard_refuses(db, *guard, type.value());
    if (!refused) return fail(refused.error());
    if (refused.value()) return false;
    if (incoming != nullptr && incoming->is_object()) {
      auto kept = guarded_book(db, *incoming, type.value());
      if (!kept) return fail(kept.error());
      // A position for a book that is not stored drops the whole commit, its nodes and records
      // too.
      if (!kept.value()) return false;
      book = std::move(kept).value();
    }
  } else if (incoming != nullptr && incoming->is_object()) {
    book = *incoming;
  }
  if (auto written = write_changes(db, args, book); !written) return fail(written.error());
  return true;
}

// Answers null whether the changes were applied or refused; `commit_changes_applied` is the one
// that tells the two apart.
Result<Json> commit_changes(Connection& db, const Json& args) {
  auto applied = commit_changes_applied(db, args);
  if (!applied) return fail(applied.error());
  return Json(nullptr);
}

}  // namespace tervalon::storage
