// One table of request lines per action: each case runs on a fresh library
// file, and every answer is compared as compact text.
#include "tests/native-storage/store_test_support.hpp"

namespace tervalon::storage::testing {
namespace {

// The answer of an action that succeeds with nothing to return. A get for an absent row gives the
// same text as a successful put, bind or migrate, so on a write it proves only that no error came
// back. Cases therefore follow such a write with a get or list when the stored rows matter, as
// migrate_marker_with_any_value_makes_it_a_no_op does to show that its accepted migrate wrote no
// book.
const std::string kNull = R"({"ok":null})";
// Wraps a message in the failure envelope, so error("Missing id") becomes {"error":"Missing id"}.
// The text is joined in as it stands, without JSON escaping, so a message with a quote or a
// backslash would have to be passed already escaped. Since whole answers are compared, a change to
// one letter of a message in the store fails the cases that expect it.
std::string error(const std::string& text) { return R"({"error":")" + text + R"("})"; }

// Googletest builds a new fixture object for each StoreCase, which gives each case its own folder
// and library. Within one case the lines share that library, and later lines rely on what earlier
// ones stored or failed to store. The order of lines in a case is therefore part of the test,
// while the cases themselves can be moved, added or run alone with a filter.
class StorageActions : public ::testing::TestWithParam<StoreCase> {
 protected:
  // Must stay declared above database: members are initialised in order of declaration, and the
  // initialiser of database calls folder.path(). With the two swapped, it would read a folder that
  // has not been constructed yet. Destruction runs the other way round, so the folder object also
  // outlives the path text made from it.
  test_support::TempFolder folder;
  // Only the path is formed here, and no file is made. The first request of a case finds no
  // library and has to create it, which is why even a case that starts with a get or a list, such
  // as get_missing_row_is_null, needs no preparation.
  std::string database = (folder.path() / "tervalon.sqlite").string();
};

// This one body serves all the suites below; they differ only in their StoreCase values. Each
// inner pair holds a request line and the full answer expected for it, so member order and number
// form count too: 1e300 is sent and 1e+300 comes back. The names that case_name returns must be
// unique within a suite and use only letters, digits and underscores, or googletest rejects them.
TEST_P(StorageActions, Answers) { run_case(database, GetParam()); }

// Row IDs are read before the table name is checked: in table "foo", {"x":1} fails with Missing id
// and only {"id":"x"} reaches Unknown storage table. An empty list touches no table, so it
// succeeds even for "foo" or with no table at all. A put or remove is all or nothing: after
// [{"id":"ok"},{"id":1}] fails, "ok" is absent, and ["y",null] leaves "y" in place. Lists are
// ordered by the bytes of the row ID, hence B (0x42), a (0x61), b. A bookId of 7 or null does not
// filter, so all five rows come back.
INSTANTIATE_TEST_SUITE_P(GetPutListRemove, StorageActions, ::testing::Values(
  StoreCase{"get_missing_row_is_null", {
    {R"({"action":"get","args":{"table":"books","id":"x"}})", kNull}}},
  StoreCase{"get_argument_errors", {
    {R"({"action":"get","args":{"table":"Books","id":"x"}})", error("Unknown storage table")},
    {R"({"action":"get","args":{"table":"books"}})", error("Missing id")},
    {R"({"action":"get","args":{"id":"x"}})", error("Missing table")},
    {R"({"action":"get","args":{"table":"books","id":5}})", error("Missing id")},
    {R"({"action":"get","args":null})", error("Missing table")},
    {R"({"action":"get","args":["books","x"]})", error("Missing table")}}},
  StoreCase{"put_then_get_keeps_every_member_sorted", {
    {R"({"action":"put","args":{"table":"meta","values":[{"value":{"z":1,"b":[2.5,1e300]},"key":"account-session"}]}})", kNull},
    {R"({"action":"get","args":{"table":"meta","id":"account-session"}})",
     R"({"ok":{"key":"account-session","value":{"b":[2.5,1e+300],"z":1}}})"}}},
  StoreCase{"put_same_id_twice_keeps_the_second", {
    {R"({"action":"put","args":{"table":"nodes","values":[{"id":"n","bookId":"a","v":1},{"id":"n","bookId":"b","v":2}]}})", kNull},
    {R"({"action":"list","args":{"table":"nodes"}})", R"({"ok":[{"bookId":"b","id":"n","v":2}]})"},
    {R"({"action":"list","args":{"table":"nodes","bookId":"a"}})", R"({"ok":[]})"}}},
  StoreCase{"put_errors", {
    {R"({"action":"put","args":{"values":[]}})", kNull},
    {R"({"action":"put","args":{"table":"foo","values":[{"x":1}]}})", error("Missing id")},
    {R"({"action":"put","args":{"table":"foo","values":[{"id":"x"}]}})", error("Unknown storage table")},
    {R"({"action":"put","args":{"values":[{"id":"x"}]}})", error("Missing table")},
    {R"({"action":"put","args":{"table":"books"}})", error("Missing values")},
    {R"({"action":"put","args":{"table":"books","values":{"id":"x"}}})", error("Missing values")},
    {R"({"action":"put","args":{"table":"syncRecords","values":[{"id":"x"}]}})", error("Missing type")},
    {R"({"action":"put","args":{"table":"syncRecords","values":[{"type":"node"}]}})", error("Missing id")},
    {R"({"action":"put","args":{"table":"meta","values":[{"id":"x"}]}})", error("Missing key")},
    {R"({"action":"put","args":{"table":"books","values":[{"id":"ok"},{"id":1}]}})", error("Missing id")},
    {R"({"action":"get","args":{"table":"books","id":"ok"}})", kNull}}},
  StoreCase{"list_orders_by_row_id_and_filters_only_on_text", {
    {R"({"action":"put","args":{"table":"nodes","values":[{"id":"b","bookId":"k"},{"id":"B","bookId":"k"},{"id":"a","bookId":7},{"id":"c","bookId":null},{"id":"d"}]}})", kNull},
    {R"({"action":"list","args":{"table":"nodes","bookId":"k"}})", R"({"ok":[{"bookId":"k","id":"B"},{"bookId":"k","id":"b"}]})"},
    {R"({"action":"list","args":{"table":"nodes","bookId":null}})",
     R"({"ok":[{"bookId":"k","id":"B"},{"bookId":7,"id":"a"},{"bookId":"k","id":"b"},{"bookId":null,"id":"c"},{"id":"d"}]})"},
    {R"({"action":"list","args":{"table":"nodes","bookId":7}})",
     R"({"ok":[{"bookId":"k","id":"B"},{"bookId":7,"id":"a"},{"bookId":"k","id":"b"},{"bookId":null,"id":"c"},{"id":"d"}]})"},
    {R"({"action":"list","args":{"table":"foo"}})", error("Unknown storage table")},
    {R"({"action":"list","args":{}})", error("Missing table")}}},
  StoreCase{"remove", {
    {R"({"action":"put","args":{"table":"books","values":[{"id":"x"},{"id":"y"}]}})", kNull},
    {R"({"action":"remove","args":{"table":"books","ids":["x","never"]}})", kNull},
    {R"({"action":"list","args":{"table":"books"}})", R"({"ok":[{"id":"y"}]})"},
    {R"({"action":"remove","args":{"table":"foo","ids":[5]}})", error("Invalid row ID")},
    {R"({"action":"remove","args":{"table":"foo","ids":["x"]}})", error("Unknown storage table")},
    {R"({"action":"remove","args":{"table":"foo","ids":[]}})", kNull},
    {R"({"action":"remove","args":{"ids":["y"]}})", error("Missing table")},
    {R"({"action":"remove","args":{"table":"books"}})", error("Missing ids")},
    {R"({"action":"remove","args":{"table":"books","ids":["y",null]}})", error("Invalid row ID")},
    {R"({"action":"list","args":{"table":"books"}})", R"({"ok":[{"id":"y"}]})"}}},
  StoreCase{"unknown_action", {
    {R"({"action":"Get","args":{"table":"books","id":"x"}})", error("Unknown storage action")},
    {R"({"action":"","args":{}})", error("Unknown storage action")}}}
), case_name);

// The owner check runs before the action is looked up, so "nope" with an expectedOwner gets the
// owner error. Any text counts as an expectation, even an empty one; null or 5 asks for no check.
// Comparison is exact: a trailing space or another letter case makes a different account. An owner
// row holding the number 5 does not match "5" and still blocks bind. Bind looks at length and
// characters, not at where the hyphens stand, so hyphens alone pass. Clear empties all four tables
// but leaves the migration marker, so a later migrate stores nothing while another account can
// bind.
INSTANTIATE_TEST_SUITE_P(OwnerAndBinding, StorageActions, ::testing::Values(
  StoreCase{"expected_owner_on_unbound_library_is_refused_for_every_action", {
    {R"({"action":"get","args":{"table":"books","id":"x","expectedOwner":"11111111-1111-1111-1111-111111111111"}})", error("Local library account changed before saving")},
    {R"({"action":"list","args":{"table":"books","expectedOwner":""}})", error("Local library account changed before saving")},
    {R"({"action":"nope","args":{"expectedOwner":"x"}})", error("Local library account changed before saving")},
    {R"({"action":"list","args":{"table":"books","expectedOwner":null}})", R"({"ok":[]})"},
    {R"({"action":"list","args":{"table":"books","expectedOwner":5}})", R"({"ok":[]})"}}},
  StoreCase{"owner_check_on_bound_library", {
    {R"({"action":"bind","args":{"userId":"11111111-1111-1111-1111-111111111111"}})", kNull},
    {R"({"action":"commit","args":{"nodes":[{"id":"n"}],"removedIds":[],"records":[],"expectedOwner":"22222222-2222-2222-2222-222222222222"}})", error("Local library account changed before saving")},
    {R"({"action":"commit","args":{"nodes":[{"id":"n"}],"removedIds":[],"records":[],"expectedOwner":"11111111-1111-1111-1111-111111111111 "}})", error("Local library account changed before saving")},
    {R"({"action":"list","args":{"table":"nodes"}})", R"({"ok":[]})"},
    {R"({"action":"commit","args":{"nodes":[{"id":"n"}],"removedIds":[],"records":[],"expectedOwner":"11111111-1111-1111-1111-111111111111"}})", kNull},
    {R"({"action":"list","args":{"table":"nodes"}})", R"({"ok":[{"id":"n"}]})"}}},
  StoreCase{"owner_row_with_another_kind_of_value_refuses", {
    {R"({"action":"put","args":{"table":"meta","values":[{"key":"account-owner","value":5}]}})", kNull},
    {R"({"action":"list","args":{"table":"books","expectedOwner":"5"}})", error("Local library account changed before saving")},
    {R"({"action":"bind","args":{"userId":"11111111-1111-1111-1111-111111111111"}})", error("This local library belongs to another Tervalon account")}}},
  StoreCase{"bind_checks_the_form_of_the_id", {
    {R"({"action":"bind","args":{"userId":"11111111-1111-1111-1111-11111111111"}})", error("Invalid Tervalon account ID")},
    {R"({"action":"bind","args":{"userId":"11111111-1111-1111-1111-11111111111g"}})", error("Invalid Tervalon account ID")},
    {R"({"action":"bind","args":{"userId":"11111111-1111-1111-1111-1111111111111"}})", error("Invalid Tervalon account ID")},
    {R"({"action":"bind","args":{"userId":"11111111-1111-1111-1111-11111111111\u00e9"}})", error("Invalid Tervalon account ID")},
    {R"({"action":"bind","args":{"userId":5}})", error("Missing userId")},
    {R"({"action":"bind","args":{}})", error("Missing userId")},
    {R"({"action":"get","args":{"table":"meta","id":"account-owner"}})", kNull},
    {R"({"action":"bind","args":{"userId":"------------------------------------"}})", kNull},
    {R"({"action":"get","args":{"table":"meta","id":"account-owner"}})", R"({"ok":{"key":"account-owner","value":"------------------------------------"}})"}}},
  StoreCase{"bind_same_id_twice_then_another_fails", {
    {R"({"action":"bind","args":{"userId":"ABCDEF01-2345-6789-abcd-ef0123456789"}})", kNull},
    {R"({"action":"bind","args":{"userId":"ABCDEF01-2345-6789-abcd-ef0123456789"}})", kNull},
    {R"({"action":"bind","args":{"userId":"abcdef01-2345-6789-abcd-ef0123456789"}})", error("This local library belongs to another Tervalon account")},
    {R"({"action":"get","args":{"table":"meta","id":"account-owner"}})", R"({"ok":{"key":"account-owner","value":"ABCDEF01-2345-6789-abcd-ef0123456789"}})"}}},
  StoreCase{"clear_unbinds_and_marks_the_library_as_moved_in", {
    {R"({"action":"bind","args":{"userId":"11111111-1111-1111-1111-111111111111"}})", kNull},
    {R"({"action":"commit","args":{"book":{"id":"b"},"nodes":[{"id":"n","bookId":"b"}],"removedIds":[],"records":[{"type":"book","id":"b","bookId":"b"}]}})", kNull},
    {R"({"action":"put","args":{"table":"meta","values":[{"key":"account-session","value":"t"}]}})", kNull},
    {R"({"action":"clear","args":{"expectedOwner":"22222222-2222-2222-2222-222222222222"}})", error("Local library account changed before saving")},
    {R"({"action":"list","args":{"table":"books"}})", R"({"ok":[{"id":"b"}]})"},
    {R"({"action":"clear","args":{"expectedOwner":"11111111-1111-1111-1111-111111111111"}})", kNull},
    {R"({"action":"list","args":{"table":"books"}})", R"({"ok":[]})"},
    {R"({"action":"list","args":{"table":"nodes"}})", R"({"ok":[]})"},
    {R"({"action":"list","args":{"table":"syncRecords"}})", R"({"ok":[]})"},
    {R"({"action":"list","args":{"table":"meta"}})", R"({"ok":[{"key":"indexeddb-migrated","value":true}]})"},
    {R"({"action":"migrate","args":{"books":[{"id":"old"}],"nodes":[],"syncRecords":[],"meta":[]}})", kNull},
    {R"({"action":"list","args":{"table":"books"}})", R"({"ok":[]})"},
    {R"({"action":"bind","args":{"userId":"22222222-2222-2222-2222-222222222222"}})", kNull}}},
  StoreCase{"clear_with_null_args", {
    {R"({"action":"clear","args":null})", kNull}}}
), case_name);

// Attach finds the book by expected.id and writes filePath only if size, sha256 and format still
// match the stored row. Other members are not compared: the title "other" passes over a stored
// "T", and the stored title is kept. Number kinds count, so 100.0 is refused against 100, and
// sha256 is case sensitive. A format missing from expected equals a stored null, but "pdf" does
// not. The answer is the whole updated row. The path is stored as given, so an object is kept as
// an object, and leaving it out replaces the old path with null.
INSTANTIATE_TEST_SUITE_P(Attach, StorageActions, ::testing::Values(
  StoreCase{"attach_sets_the_file_path_and_keeps_the_rest", {
    {R"({"action":"put","args":{"table":"books","values":[{"id":"b","title":"T","size":100,"sha256":"aa","format":"pdf","filePath":"old","position":"3"}]}})", kNull},
    {R"({"action":"attach","args":{"expected":{"id":"b","size":100,"sha256":"aa","format":"pdf","title":"other"},"filePath":"books/b.bin"}})",
     R"({"ok":{"filePath":"books/b.bin","format":"pdf","id":"b","position":"3","sha256":"aa","size":100,"title":"T"}})"},
    {R"({"action":"get","args":{"table":"books","id":"b"}})",
     R"({"ok":{"filePath":"books/b.bin","format":"pdf","id":"b","position":"3","sha256":"aa","size":100,"title":"T"}})"},
    {R"({"action":"attach","args":{"expected":{"id":"b","size":100,"sha256":"aa","format":"pdf"}}})",
     R"({"ok":{"filePath":null,"format":"pdf","id":"b","position":"3","sha256":"aa","size":100,"title":"T"}})"}}},
  StoreCase{"attach_refuses_changed_metadata_with_number_kinds", {
    {R"({"action":"put","args":{"table":"books","values":[{"id":"b","size":100,"sha256":"aa","format":null}]}})", kNull},
    {R"({"action":"attach","args":{"expected":{"id":"b","size":100.0,"sha256":"aa"},"filePath":"p"}})", error("Book source metadata changed during download")},
    {R"({"action":"attach","args":{"expected":{"id":"b","size":100,"sha256":"AA"},"filePath":"p"}})", error("Book source metadata changed during download")},
    {R"({"action":"attach","args":{"expected":{"id":"b","size":100,"sha256":"aa","format":"pdf"},"filePath":"p"}})", error("Book source metadata changed during download")},
    {R"({"action":"get","args":{"table":"books","id":"b"}})", R"({"ok":{"format":null,"id":"b","sha256":"aa","size":100}})"},
    {R"({"action":"attach","args":{"expected":{"id":"b","size":100,"sha256":"aa"},"filePath":{"any":1}}})",
     R"({"ok":{"filePath":{"any":1},"format":null,"id":"b","sha256":"aa","size":100}})"}}},
  StoreCase{"attach_errors", {
    {R"({"action":"attach","args":{"expected":{"id":"gone"}}})", error("Book was deleted during download")},
    {R"({"action":"attach","args":{"filePath":"p"}})", error("Missing id")},
    {R"({"action":"attach","args":{"expected":{"id":1}}})", error("Missing id")}}}
), case_name);

// Checks run in a fixed order. The marker comes first, and its mere presence, even with value
// false, turns migrate into a no-op that accepts empty args. Next, a library with an owner or with
// records, here a single sync record, refuses; an account-session row alone does not block. A
// request with four empty lists passes that refusal, leaves the kept book and sets the marker.
// Only then do missing lists matter, reported in the order books, nodes, syncRecords, meta. A
// failure undoes everything: the book sent without a meta list is not stored and no marker is
// left, so migrate can be tried again.
INSTANTIATE_TEST_SUITE_P(Migrate, StorageActions, ::testing::Values(
  StoreCase{"migrate_stores_every_row_unchanged_and_marks", {
    {R"({"action":"migrate","args":{"books":[{"id":"b","filePath":"books/x-y.bin"}],"nodes":[{"id":"n","bookId":"b"}],"syncRecords":[{"key":"node:n","type":"node","id":"n","bookId":"b"}],"meta":[{"key":"account-owner","value":"11111111-1111-1111-1111-111111111111"}]}})", kNull},
    {R"({"action":"list","args":{"table":"syncRecords","bookId":"b"}})", R"({"ok":[{"bookId":"b","id":"n","key":"node:n","type":"node"}]})"},
    {R"({"action":"list","args":{"table":"meta"}})",
     R"({"ok":[{"key":"account-owner","value":"11111111-1111-1111-1111-111111111111"},{"key":"indexeddb-migrated","value":true}]})"},
    {R"({"action":"migrate","args":{}})", kNull}}},
  StoreCase{"migrate_marker_with_any_value_makes_it_a_no_op", {
    {R"({"action":"put","args":{"table":"meta","values":[{"key":"indexeddb-migrated","value":false}]}})", kNull},
    {R"({"action":"migrate","args":{"books":[{"id":"b"}],"nodes":[],"syncRecords":[],"meta":[]}})", kNull},
    {R"({"action":"list","args":{"table":"books"}})", R"({"ok":[]})"}}},
  StoreCase{"migrate_over_a_session_row_replaces_it", {
    {R"({"action":"put","args":{"table":"meta","values":[{"key":"account-session","value":"old"}]}})", kNull},
    {R"({"action":"migrate","args":{"books":[],"nodes":[],"syncRecords":[],"meta":[{"key":"account-session","value":"new"}]}})", kNull},
    {R"({"action":"get","args":{"table":"meta","id":"account-session"}})", R"({"ok":{"key":"account-session","value":"new"}})"}}},
  StoreCase{"migrate_refuses_to_overwrite_a_library", {
    {R"({"action":"put","args":{"table":"syncRecords","values":[{"type":"node","id":"n"}]}})", kNull},
    {R"({"action":"migrate","args":{"books":[{"id":"b"}],"nodes":[],"syncRecords":[],"meta":[]}})", error("Cannot overwrite an existing SQLite library")},
    {R"({"action":"migrate","args":{}})", error("Cannot overwrite an existing SQLite library")},
    {R"({"action":"get","args":{"table":"meta","id":"indexeddb-migrated"}})", kNull}}},
  StoreCase{"migrate_refuses_a_bound_library", {
    {R"({"action":"bind","args":{"userId":"11111111-1111-1111-1111-111111111111"}})", kNull},
    {R"({"action":"migrate","args":{"books":[],"nodes":[{"id":"n"}],"syncRecords":[],"meta":[]}})", error("Cannot overwrite an existing SQLite library")}}},
  StoreCase{"migrate_of_an_empty_browser_library_never_blocks", {
    {R"({"action":"put","args":{"table":"books","values":[{"id":"kept"}]}})", kNull},
    {R"({"action":"bind","args":{"userId":"11111111-1111-1111-1111-111111111111"}})", kNull},
    {R"({"action":"migrate","args":{"books":[],"nodes":[],"syncRecords":[],"meta":[]}})", kNull},
    {R"({"action":"get","args":{"table":"meta","id":"indexeddb-migrated"}})", R"({"ok":{"key":"indexeddb-migrated","value":true}})"},
    {R"({"action":"list","args":{"table":"books"}})", R"({"ok":[{"id":"kept"}]})"}}},
  StoreCase{"migrate_missing_lists_in_table_order", {
    {R"({"action":"migrate","args":{"nodes":[],"syncRecords":[],"meta":[]}})", error("Missing books")},
    {R"({"action":"migrate","args":{"books":[],"syncRecords":[],"meta":[]}})", error("Missing nodes")},
    {R"({"action":"migrate","args":{"books":[],"nodes":[],"meta":[]}})", error("Missing syncRecords")},
    {R"({"action":"migrate","args":{"books":[{"id":"b"}],"nodes":[],"syncRecords":[]}})", error("Missing meta")},
    {R"({"action":"migrate","args":{"books":[{"id":"b"}],"nodes":[{"bookId":"b"}],"syncRecords":[],"meta":[]}})", error("Missing id")},
    {R"({"action":"list","args":{"table":"books"}})", R"({"ok":[]})"},
    {R"({"action":"get","args":{"table":"meta","id":"indexeddb-migrated"}})", kNull}}}
), case_name);

// Without a tombstone only the book and its nodes go, and sync records stay. With one, the
// tombstone is stored and the book's other records lose their data, become deleted and not
// pending, and take its changeId, or null if it has none. Their time becomes the greater of the
// two: with a tombstone at 100, 50 becomes 100 and 500 stays 500, while 7.5 counts as 0 and
// becomes 100. A tombstone time of "late" also counts as 0, so 9 stays 9. A tombstone without type
// or id fails and deletes nothing, but one that is not an object is ignored.
INSTANTIATE_TEST_SUITE_P(DeleteBook, StorageActions, ::testing::Values(
  StoreCase{"delete_book_without_tombstone_keeps_sync_records", {
    {R"({"action":"commit","args":{"book":{"id":"b"},"nodes":[{"id":"n1","bookId":"b"},{"id":"n2","bookId":"b"},{"id":"o","bookId":"c"}],"removedIds":[],"records":[{"type":"node","id":"n1","bookId":"b","updatedAt":1}]}})", kNull},
    {R"({"action":"deleteBook","args":{"id":"b"}})", kNull},
    {R"({"action":"list","args":{"table":"books"}})", R"({"ok":[]})"},
    {R"({"action":"list","args":{"table":"nodes"}})", R"({"ok":[{"bookId":"c","id":"o"}]})"},
    {R"({"action":"list","args":{"table":"syncRecords"}})", R"({"ok":[{"bookId":"b","id":"n1","type":"node","updatedAt":1}]})"}}},
  StoreCase{"delete_book_with_tombstone_buries_the_book_records", {
    {R"({"action":"commit","args":{"nodes":[{"id":"n1","bookId":"b"}],"removedIds":[],"records":[
       {"type":"node","id":"n1","bookId":"b","updatedAt":50,"changeId":"c1","data":{"title":"x"},"pending":true,"deleted":false},
       {"type":"node","id":"n2","bookId":"b","updatedAt":500,"changeId":"c2","data":{},"pending":true},
       {"type":"position","id":"b","bookId":"b","updatedAt":7.5,"data":{"position":"3"}},
       {"type":"node","id":"other","bookId":"c","updatedAt":1}]}})", kNull},
    {R"({"action":"deleteBook","args":{"id":"b","tombstone":{"type":"book","id":"b","bookId":"b","data":null,"deleted":true,"updatedAt":100,"changeId":"t","pending":true}}})", kNull},
    {R"({"action":"list","args":{"table":"syncRecords"}})", R"({"ok":[)"
       R"({"bookId":"b","changeId":"t","data":null,"deleted":true,"id":"b","pending":true,"type":"book","updatedAt":100},)"
       R"({"bookId":"b","changeId":"t","data":null,"deleted":true,"id":"n1","pending":false,"type":"node","updatedAt":100},)"
       R"({"bookId":"b","changeId":"t","data":null,"deleted":true,"id":"n2","pending":false,"type":"node","updatedAt":500},)"
       R"({"bookId":"c","id":"other","type":"node","updatedAt":1},)"
       R"({"bookId":"b","changeId":"t","data":null,"deleted":true,"id":"b","pending":false,"type":"position","updatedAt":100}]})"},
    {R"({"action":"list","args":{"table":"nodes"}})", R"({"ok":[]})"}}},
  StoreCase{"delete_book_tombstone_without_change_id_or_time", {
    {R"({"action":"put","args":{"table":"syncRecords","values":[{"type":"node","id":"n","bookId":"b","updatedAt":9,"changeId":"own"}]}})", kNull},
    {R"({"action":"deleteBook","args":{"id":"b","tombstone":{"type":"book","id":"b","bookId":"b","updatedAt":"late"}}})", kNull},
    {R"({"action":"get","args":{"table":"syncRecords","id":"node:n"}})",
     R"({"ok":{"bookId":"b","changeId":null,"data":null,"deleted":true,"id":"n","pending":false,"type":"node","updatedAt":9}})"}}},
  StoreCase{"delete_book_errors_leave_everything", {
    {R"({"action":"commit","args":{"book":{"id":"b"},"nodes":[{"id":"n","bookId":"b"}],"removedIds":[],"records":[]}})", kNull},
    {R"({"action":"deleteBook","args":{"id":"b","tombstone":{"id":"b"}}})", error("Missing type")},
    {R"({"action":"deleteBook","args":{"id":"b","tombstone":{"type":"book"}}})", error("Missing id")},
    {R"({"action":"deleteBook","args":{"tombstone":{"type":"book","id":"b"}}})", error("Missing id")},
    {R"({"action":"list","args":{"table":"books"}})", R"({"ok":[{"id":"b"}]})"},
    {R"({"action":"list","args":{"table":"nodes"}})", R"({"ok":[{"bookId":"b","id":"n"}]})"},
    {R"({"action":"deleteBook","args":{"id":"b","tombstone":"not an object"}})", kNull},
    {R"({"action":"list","args":{"table":"syncRecords"}})", R"({"ok":[]})"}}},
  StoreCase{"delete_book_without_a_book_row_still_deletes_nodes", {
    {R"({"action":"put","args":{"table":"nodes","values":[{"id":"n","bookId":"b"}]}})", kNull},
    {R"({"action":"deleteBook","args":{"id":"b"}})", kNull},
    {R"({"action":"list","args":{"table":"nodes"}})", R"({"ok":[]})"}}}
), case_name);

// Steps run in order and see earlier writes, and the answer holds one boolean for each. Step two
// is a position record, so it adds position and progress while the title from step one survives.
// Step three buries book "gone", so the guarded commit in step four gives false and writes neither
// node nor record, although its time 99 is later than 9. A false is no error and keeps the other
// steps. An error is different: a node without id in the second step, or an unknown step such as
// put, also discards the node written by the first.
INSTANTIATE_TEST_SUITE_P(Batch, StorageActions, ::testing::Values(
  StoreCase{"batch_steps_see_the_steps_before_them", {
    {R"({"action":"bind","args":{"userId":"0123abcd-0000-4000-8000-0000000000ff"}})", kNull},
    {R"({"action":"batch","args":{"expectedOwner":"0123abcd-0000-4000-8000-0000000000ff","steps":[
       {"action":"commit","args":{"book":{"id":"b","title":"t"},"nodes":[],"removedIds":[],"records":[{"type":"book","id":"b","bookId":"b","updatedAt":5}],
        "remoteGuard":{"type":"book","id":"b","bookId":"b","updatedAt":5}}},
       {"action":"commit","args":{"book":{"id":"b","position":"7"},"nodes":[],"removedIds":[],"records":[{"type":"position","id":"b","bookId":"b","updatedAt":6}],
        "remoteGuard":{"type":"position","id":"b","bookId":"b","updatedAt":6}}},
       {"action":"deleteBook","args":{"id":"gone","tombstone":{"type":"book","id":"gone","bookId":"gone","deleted":true,"updatedAt":9}}},
       {"action":"commit","args":{"nodes":[{"id":"n","bookId":"gone"}],"removedIds":[],"records":[{"type":"node","id":"n","bookId":"gone","updatedAt":99}],
        "remoteGuard":{"type":"node","id":"n","bookId":"gone","updatedAt":99}}}]}})", R"({"ok":[true,true,true,false]})"},
    {R"({"action":"list","args":{"table":"books"}})", R"({"ok":[{"id":"b","position":"7","progress":null,"title":"t"}]})"},
    {R"({"action":"list","args":{"table":"nodes"}})", R"({"ok":[]})"},
    {R"({"action":"list","args":{"table":"syncRecords"}})", R"({"ok":[)"
       R"({"bookId":"b","id":"b","type":"book","updatedAt":5},)"
       R"({"bookId":"gone","deleted":true,"id":"gone","type":"book","updatedAt":9},)"
       R"({"bookId":"b","id":"b","type":"position","updatedAt":6}]})"}}},
  StoreCase{"batch_failing_step_or_owner_writes_nothing", {
    {R"({"action":"batch","args":{"steps":[
       {"action":"commit","args":{"nodes":[{"id":"n","bookId":"b"}],"removedIds":[],"records":[]}},
       {"action":"commit","args":{"nodes":[{"bookId":"b"}],"removedIds":[],"records":[]}}]}})", error("Missing id")},
    {R"({"action":"batch","args":{"steps":[{"action":"commit","args":{"nodes":[{"id":"n"}],"removedIds":[],"records":[]}},{"action":"put","args":{}}]}})",
     error("Unknown batch step")},
    {R"({"action":"batch","args":{"expectedOwner":"someone","steps":[{"action":"commit","args":{"nodes":[{"id":"n"}],"removedIds":[],"records":[]}}]}})",
     error("Local library account changed before saving")},
    {R"({"action":"batch","args":{"steps":{}}})", error("Missing steps")},
    {R"({"action":"list","args":{"table":"nodes"}})", R"({"ok":[]})"}}}
), case_name);

}  // namespace
}  // namespace tervalon::storage::testing
