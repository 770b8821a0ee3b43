// `commit` without and with a remote guard: what is written, what is kept,
// and that a failure leaves nothing of the request behind.
#include "tests/native-storage/store_test_support.hpp"

namespace tervalon::storage::testing {
namespace {

// A commit that the guard skips gives this same answer as one that was written, so cases expecting
// it go on to read the tables where the difference matters.
const std::string kNull = R"({"ok":null})";
// The text goes in unescaped, so it must hold no quotes or backslashes.
std::string error(const std::string& text) { return R"({"error":")" + text + R"("})"; }

// A library holding book "b" (with local-only members), its book record at
// time 100, and node "n1" with its record at time 200 and change id "m".
const std::vector<Step> kSeed = {
    {R"({"action":"commit","args":{"book":{"id":"b","title":"Old","filePath":"books/b.bin","position":"4","progress":0.5},
        "nodes":[{"id":"n1","bookId":"b","title":"one"}],"removedIds":[],
        "records":[{"type":"book","id":"b","bookId":"b","updatedAt":100,"changeId":"k"},
                   {"type":"node","id":"n1","bookId":"b","updatedAt":200,"changeId":"m"}]}})", kNull}};

// Puts the seed commit in front as an ordinary step, so its answer is checked too. The seed's
// filePath, position and progress let the guarded cases show what survives a remote change: a
// remote book with title "Remote", filePath "elsewhere", position "1" and progress 1 ends up with
// the new title but still "books/b.bin", "4" and 0.5. Changing a seed value means changing the
// expected texts below, and the times 100 and 200 are the ones the guards are measured against.
StoreCase seeded(std::string name, std::vector<Step> steps) {
  std::vector<Step> all = kSeed;
  all.insert(all.end(), steps.begin(), steps.end());
  return {std::move(name), std::move(all)};
}

// A guarded commit of node n1 (new title) with its record; `guard` fills in
// the guard's members.
std::string node_commit(const std::string& guard) {
  // The guard text goes between braces that are already here, so callers pass bare members. The
  // record sent always says time 999 and change id "r", whatever the guard says, which proves that
  // the guard alone decides. Against the seeded time 200 and change id "m", a guard at 100 is
  // skipped and one at 201 applied even with change id "a". At exactly 200 the change id breaks
  // the tie: "a" is skipped, "z" applied, and an equal "m" applied again.
  return R"({"action":"commit","args":{"remoteGuard":{)" + guard +
         R"(},"nodes":[{"id":"n1","bookId":"b","title":"remote"}],"removedIds":[],"records":[{"type":"node","id":"n1","bookId":"b","updatedAt":999,"changeId":"r"}]}})";
}
// Returns the stored nodes whole, so one step shows both a changed title and a row added or lost.
const std::string kListNodes = R"({"action":"list","args":{"table":"nodes"}})";
// Members stand in alphabetical order although the seed sends id first; expected texts in this
// file must be written that way.
const std::string kUnchangedNodes = R"({"ok":[{"bookId":"b","id":"n1","title":"one"}]})";
// Still a single row: the node from node_commit has the seeded id and replaces the stored one
// instead of joining it.
const std::string kRemoteNodes = R"({"ok":[{"bookId":"b","id":"n1","title":"remote"}]})";

// GoogleTest builds a new fixture for each case, so each starts in its own folder with no library,
// and cases can run in any order.
class CommitAction : public ::testing::TestWithParam<StoreCase> {
 protected:
  test_support::TempFolder folder;
  // Reads folder, so it must be declared after it.
  std::string database = (folder.path() / "tervalon.sqlite").string();
};

// The steps of a case share one database, and later steps depend on what earlier ones stored.
TEST_P(CommitAction, Answers) { run_case(database, GetParam()); }

// Without a guard the book is replaced whole: after the commit with title "New", the seeded
// filePath, position and progress are gone. Removing an id that is not stored ("absent") is no
// error. Records are fetched under type and id joined by a colon, as in "node:n1". The failing
// commits put the bad entry after good ones, in removedIds, records or nodes, so a partial write
// would show up in the reads that follow. A missing list is an error even when it would be empty,
// null args count as having no members, and a book that is not an object is ignored.
INSTANTIATE_TEST_SUITE_P(WithoutGuard, CommitAction, ::testing::Values(
  seeded("writes_book_nodes_deletions_and_records", {
    {R"({"action":"commit","args":{"book":{"id":"b","title":"New"},"nodes":[{"id":"n2","bookId":"b"}],"removedIds":["n1","absent"],"records":[{"type":"node","id":"n1","bookId":"b","deleted":true}]}})", kNull},
    {R"({"action":"get","args":{"table":"books","id":"b"}})", R"({"ok":{"id":"b","title":"New"}})"},
    {kListNodes, R"({"ok":[{"bookId":"b","id":"n2"}]})"},
    {R"({"action":"get","args":{"table":"syncRecords","id":"node:n1"}})", R"({"ok":{"bookId":"b","deleted":true,"id":"n1","type":"node"}})"}}),
  seeded("a_failure_late_in_the_commit_leaves_nothing_written", {
    {R"({"action":"commit","args":{"book":{"id":"b","title":"New"},"nodes":[{"id":"n2","bookId":"b"}],"removedIds":["n1",5],"records":[]}})", error("Invalid node ID")},
    {R"({"action":"commit","args":{"book":{"id":"b","title":"New"},"nodes":[{"id":"n2","bookId":"b"}],"removedIds":["n1"],"records":[{"type":"node","id":"n2"},{"type":"node"}]}})", error("Missing id")},
    {R"({"action":"commit","args":{"book":{"id":"b","title":"New"},"nodes":[{"id":"n2","bookId":"b"},{"bookId":"b"}],"removedIds":[],"records":[]}})", error("Missing id")},
    {R"({"action":"get","args":{"table":"books","id":"b"}})", R"({"ok":{"filePath":"books/b.bin","id":"b","position":"4","progress":0.5,"title":"Old"}})"},
    {kListNodes, kUnchangedNodes}}),
  StoreCase{"missing_lists_and_book_id", {
    {R"({"action":"commit","args":{"removedIds":[],"records":[]}})", error("Missing nodes")},
    {R"({"action":"commit","args":{"nodes":[],"records":[]}})", error("Missing removedIds")},
    {R"({"action":"commit","args":{"nodes":[],"removedIds":[]}})", error("Missing records")},
    {R"({"action":"commit","args":{"book":{"title":"x"},"nodes":[],"removedIds":[],"records":[]}})", error("Missing id")},
    {R"({"action":"commit","args":{"book":"not an object","nodes":[],"removedIds":[],"records":[]}})", kNull},
    {R"({"action":"commit","args":null})", error("Missing nodes")},
    {R"({"action":"list","args":{"table":"books"}})", R"({"ok":[]})"}}}
), case_name);

// The guard is compared with the record of its own type and id: a position guard at 5 is applied
// although the book's record says 100. Once a book is deleted here, a newer time does not bring it
// or its nodes back; only a guard whose deleted is the boolean true passes, not the string "true".
// A position change touches two members, and a progress it does not send becomes null. A stored
// book lacking filePath gets null, not the remote "x", while a book not stored at all takes "x". A
// guard's own members are checked before any skip, the lists only after it.
INSTANTIATE_TEST_SUITE_P(RemoteGuard, CommitAction, ::testing::Values(
  seeded("older_remote_writes_nothing", {
    {node_commit(R"("type":"node","id":"n1","bookId":"b","updatedAt":100)"), kNull},
    {kListNodes, kUnchangedNodes},
    {R"({"action":"get","args":{"table":"syncRecords","id":"node:n1"}})", R"({"ok":{"bookId":"b","changeId":"m","id":"n1","type":"node","updatedAt":200}})"}}),
  seeded("same_time_smaller_change_id_writes_nothing", {
    {node_commit(R"("type":"node","id":"n1","bookId":"b","updatedAt":200,"changeId":"a")"), kNull},
    {kListNodes, kUnchangedNodes}}),
  seeded("same_time_greater_change_id_is_applied", {
    {node_commit(R"("type":"node","id":"n1","bookId":"b","updatedAt":200,"changeId":"z")"), kNull},
    {kListNodes, kRemoteNodes}}),
  seeded("identical_record_is_applied_again", {
    {node_commit(R"("type":"node","id":"n1","bookId":"b","updatedAt":200,"changeId":"m")"), kNull},
    {kListNodes, kRemoteNodes}}),
  seeded("newer_remote_is_applied", {
    {node_commit(R"("type":"node","id":"n1","bookId":"b","updatedAt":201,"changeId":"a")"), kNull},
    {kListNodes, kRemoteNodes}}),
  seeded("same_value_written_as_a_fraction_is_not_the_same_time", {
    {node_commit(R"("type":"node","id":"n1","bookId":"b","updatedAt":200.0,"changeId":"z")"), kNull},
    {kListNodes, kUnchangedNodes}}),
  StoreCase{"local_time_absent_and_remote_zero_is_applied", {
    {R"({"action":"put","args":{"table":"syncRecords","values":[{"type":"node","id":"n1","bookId":"b","changeId":"zzz"}]}})", kNull},
    {node_commit(R"("type":"node","id":"n1","bookId":"b","updatedAt":0,"changeId":"a")"), kNull},
    {kListNodes, kRemoteNodes}}},
  StoreCase{"no_local_record_is_applied", {
    {node_commit(R"("type":"node","id":"n1","bookId":"b","updatedAt":1)"), kNull},
    {kListNodes, kRemoteNodes}}},
  StoreCase{"a_book_deleted_here_comes_back_only_as_a_deletion", {
    {R"({"action":"put","args":{"table":"syncRecords","values":[{"type":"book","id":"b","bookId":"b","updatedAt":10,"deleted":true}]}})", kNull},
    {R"({"action":"commit","args":{"remoteGuard":{"type":"book","id":"b","updatedAt":20,"deleted":false},"book":{"id":"b"},"nodes":[],"removedIds":[],"records":[]}})", kNull},
    {R"({"action":"commit","args":{"remoteGuard":{"type":"book","id":"b","updatedAt":20},"book":{"id":"b"},"nodes":[],"removedIds":[],"records":[]}})", kNull},
    {R"({"action":"commit","args":{"remoteGuard":{"type":"book","id":"b","updatedAt":20,"deleted":"true"},"book":{"id":"b"},"nodes":[],"removedIds":[],"records":[]}})", kNull},
    {R"({"action":"list","args":{"table":"books"}})", R"({"ok":[]})"},
    {R"({"action":"commit","args":{"remoteGuard":{"type":"book","id":"b","updatedAt":20,"deleted":true},"nodes":[],"removedIds":[],"records":[{"type":"book","id":"b","bookId":"b","updatedAt":20,"deleted":true,"changeId":"r"}]}})", kNull},
    {R"({"action":"get","args":{"table":"syncRecords","id":"book:b"}})", R"({"ok":{"bookId":"b","changeId":"r","deleted":true,"id":"b","type":"book","updatedAt":20}})"}}},
  StoreCase{"node_of_a_book_deleted_here_writes_nothing", {
    {R"({"action":"put","args":{"table":"syncRecords","values":[{"type":"book","id":"b","bookId":"b","updatedAt":10,"deleted":true}]}})", kNull},
    {node_commit(R"("type":"node","id":"n1","bookId":"b","updatedAt":99999)"), kNull},
    {kListNodes, R"({"ok":[]})"}}},
  seeded("guard_members_are_required_even_when_skipped", {
    {node_commit(R"("type":"node","id":"n1","updatedAt":1)"), error("Missing bookId")},
    {node_commit(R"("type":"node","bookId":"b")"), error("Missing id")},
    {node_commit(R"("id":"n1","bookId":"b")"), error("Missing type")},
    {node_commit(R"("type":5,"id":"n1","bookId":"b")"), error("Missing type")},
    {kListNodes, kUnchangedNodes}}),
  seeded("skipped_commit_needs_no_lists", {
    {R"({"action":"commit","args":{"remoteGuard":{"type":"node","id":"n1","bookId":"b","updatedAt":1}}})", kNull}}),
  StoreCase{"position_for_a_book_not_stored_writes_nothing", {
    {R"({"action":"commit","args":{"remoteGuard":{"type":"position","id":"b","bookId":"b","updatedAt":5},"book":{"id":"b","position":"9"},"nodes":[{"id":"n"}],"removedIds":[],"records":[{"type":"position","id":"b","bookId":"b"}]}})", kNull},
    {R"({"action":"list","args":{"table":"books"}})", R"({"ok":[]})"},
    {kListNodes, R"({"ok":[]})"},
    {R"({"action":"list","args":{"table":"syncRecords"}})", R"({"ok":[]})"}}},
  seeded("position_changes_only_position_and_progress", {
    {R"({"action":"commit","args":{"remoteGuard":{"type":"position","id":"b","bookId":"b","updatedAt":5},"book":{"id":"b","title":"Remote","filePath":"elsewhere","position":"9"},"nodes":[],"removedIds":[],"records":[]}})", kNull},
    {R"({"action":"get","args":{"table":"books","id":"b"}})", R"({"ok":{"filePath":"books/b.bin","id":"b","position":"9","progress":null,"title":"Old"}})"}}),
  seeded("book_change_keeps_what_only_this_device_knows", {
    {R"({"action":"commit","args":{"remoteGuard":{"type":"book","id":"b","updatedAt":150},"book":{"id":"b","title":"Remote","filePath":"elsewhere","position":"1","progress":1,"cover":"c"},"nodes":[],"removedIds":[],"records":[]}})", kNull},
    {R"({"action":"get","args":{"table":"books","id":"b"}})", R"({"ok":{"cover":"c","filePath":"books/b.bin","id":"b","position":"4","progress":0.5,"title":"Remote"}})"}}),
  StoreCase{"book_change_for_a_new_book_is_written_as_it_came", {
    {R"({"action":"put","args":{"table":"books","values":[{"id":"bare","title":"Here"}]}})", kNull},
    {R"({"action":"commit","args":{"remoteGuard":{"type":"book","id":"bare","updatedAt":1},"book":{"id":"bare","title":"Remote","filePath":"x"},"nodes":[],"removedIds":[],"records":[]}})", kNull},
    {R"({"action":"get","args":{"table":"books","id":"bare"}})", R"({"ok":{"filePath":null,"id":"bare","position":null,"progress":null,"title":"Remote"}})"},
    {R"({"action":"commit","args":{"remoteGuard":{"type":"book","id":"new","updatedAt":1},"book":{"id":"new","filePath":"x"},"nodes":[],"removedIds":[],"records":[]}})", kNull},
    {R"({"action":"get","args":{"table":"books","id":"new"}})", R"({"ok":{"filePath":"x","id":"new"}})"}}},
  seeded("applied_guarded_commit_rolls_back_on_a_late_error", {
    {R"({"action":"commit","args":{"remoteGuard":{"type":"book","id":"b","updatedAt":150},"book":{"id":"b","title":"Remote"},"nodes":[{"id":"n1","bookId":"b","title":"remote"}],"removedIds":[true],"records":[]}})", error("Invalid node ID")},
    {R"({"action":"get","args":{"table":"books","id":"b"}})", R"({"ok":{"filePath":"books/b.bin","id":"b","position":"4","progress":0.5,"title":"Old"}})"},
    {kListNodes, kUnchangedNodes}})
), case_name);

}  // namespace
}  // namespace tervalon::storage::testing
