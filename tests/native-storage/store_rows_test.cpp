// The file behind the store: schema, row keys, the stored text of a record,
// unreadable rows, file modes and the data directory.
#include <sys/stat.h>

#include <fstream>

#include "tests/native-storage/store_test_support.hpp"

namespace tervalon::storage::testing {
namespace {

// Every test gets its own library path and reaches the file two ways: through run, as a caller
// would, and through raw_query or raw_rows, which show what was really written. Folder must stay
// above database, whose initialiser reads its path.
class StoreFile : public ::testing::Test {
 protected:
  std::string run(const std::string& line) { return answer(database, line); }
  test_support::TempFolder folder;
  std::string database = (folder.path() / "tervalon.sqlite").string();
};

// Gives 0 when the file cannot be examined, so a missing file fails a comparison with 0600 or 0700
// instead of passing unnoticed. The mask drops the file type bits and leaves the permissions.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

TEST_F(StoreFile, FirstRequestCreatesTheSchemaInWalMode) {
  EXPECT_EQ(run(R"({"action":"list","args":{"table":"meta"}})"), R"({"ok":[]})");
  // The inner query sorts the names before they are joined, which keeps the text stable. The
  // autoindex entries are made by SQLite itself for the key of each table.
  EXPECT_EQ(raw_query(database, "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master ORDER BY name)"),
            "books,meta,nodes,nodes_book,sqlite_autoindex_books_1,sqlite_autoindex_meta_1,"
            "sqlite_autoindex_nodes_1,sqlite_autoindex_syncRecords_1,syncRecords,sync_book");
  // WAL mode is recorded in the database file, so another connection sees it too.
  EXPECT_EQ(raw_query(database, "PRAGMA journal_mode"), "wal");
}

TEST_F(StoreFile, RecordsAreStoredAsCanonicalTextWithTheirRowKeys) {
  ASSERT_EQ(run(R"({"action":"put","args":{"table":"nodes","values":[
      {"id":"n1","b":1,"a":{"z":[1.5,100.0,-2,1E3],"y":"caf\u00e9 \u4e2d \ud83d\ude00 \" \\ / \n \u0001 \u007f"}},
      {"id":"n2","bookId":null,"dup":1,"dup":2},
      {"id":"n3","bookId":7},
      {"id":"n4","bookId":"b"}]}})"),
            R"({"ok":null})");
  auto rows = raw_rows(database, "nodes");
  ASSERT_EQ(rows.size(), 4u);
  // Only what JSON requires is escaped: U+0001 stays an escape, while accented letters, the emoji
  // and 0x7F are written as raw UTF-8 bytes. 1E3 is a float and comes out as 1000.0.
  EXPECT_EQ(rows[0], "n1|NULL|{\"a\":{\"y\":\"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80 \\\" \\\\ / \\n \\u0001 \x7F\","
                     "\"z\":[1.5,100.0,-2,1000.0]},\"b\":1,\"id\":\"n1\"}");
  // The book column is filled only from a text bookId; null here and 7 below give NULL, although
  // the record keeps them. Of two equal member names the last wins.
  EXPECT_EQ(rows[1], R"(n2|NULL|{"bookId":null,"dup":2,"id":"n2"})");
  EXPECT_EQ(rows[2], R"(n3|NULL|{"bookId":7,"id":"n3"})");
  EXPECT_EQ(rows[3], R"(n4|b|{"bookId":"b","id":"n4"})");
}

TEST_F(StoreFile, RowKeysPerTable) {
  ASSERT_EQ(run(R"({"action":"put","args":{"table":"books","values":[{"id":"b","bookId":"other"}]}})"), R"({"ok":null})");
  ASSERT_EQ(run(R"({"action":"put","args":{"table":"syncRecords","values":[{"type":"node","id":"x","bookId":"b"},{"type":"position","id":"x"}]}})"),
            R"({"ok":null})");
  ASSERT_EQ(run(R"({"action":"put","args":{"table":"meta","values":[{"key":"k","value":1,"bookId":"b"}]}})"), R"({"ok":null})");
  // A book is filed under its own id, whatever its bookId says.
  EXPECT_EQ(raw_rows(database, "books"), std::vector<std::string>{R"(b|b|{"bookId":"other","id":"b"})"});
  EXPECT_EQ(raw_rows(database, "syncRecords"),
            (std::vector<std::string>{R"(node:x|b|{"bookId":"b","id":"x","type":"node"})",
                                      R"(position:x|NULL|{"id":"x","type":"position"})"}));
  EXPECT_EQ(raw_rows(database, "meta"), std::vector<std::string>{R"(k|b|{"bookId":"b","key":"k","value":1})"});
}

TEST_F(StoreFile, AnUnreadableRowFailsOnlyTheRequestsThatReadIt) {
  ASSERT_EQ(run(R"({"action":"put","args":{"table":"books","values":[{"id":"good"}]}})"), R"({"ok":null})");
  raw_query(database, "INSERT INTO books VALUES ('bad','bad','{not json')");
  EXPECT_EQ(run(R"({"action":"get","args":{"table":"books","id":"good"}})"), R"({"ok":{"id":"good"}})");
  // The error is at column 3 because {n could still begin null, and the o breaks it. Migrate reads
  // the stored books before writing, so its node is not stored either.
  for (const char* line : {R"({"action":"get","args":{"table":"books","id":"bad"}})",
                           R"({"action":"list","args":{"table":"books"}})",
                           R"({"action":"migrate","args":{"books":[],"nodes":[{"id":"n"}],"syncRecords":[],"meta":[]}})"}) {
    std::string reply = run(line);
    EXPECT_NE(reply.find("parse error at line 1, column 3"), std::string::npos) << line << " -> " << reply;
  }
  EXPECT_EQ(raw_rows(database, "nodes").size(), 0u);
}

// The store keeps its connection between requests: a library file removed
// behind its back is made again, and the next request reads and writes the new one.
TEST_F(StoreFile, ALibraryRemovedBetweenRequestsIsMadeAgain) {
  const std::string put = R"({"action":"put","args":{"table":"meta","values":[{"key":"k","value":1}]}})";
  ASSERT_EQ(run(put), R"({"ok":null})");
  // The two journal files must go as well, or remains of the old library would lie beside the new
  // one. Removing a file that is not there is no error.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(database + suffix);
  EXPECT_EQ(run(R"({"action":"list","args":{"table":"meta"}})"), R"({"ok":[]})");
  ASSERT_EQ(run(put), R"({"ok":null})");
  EXPECT_EQ(raw_rows(database, "meta"), std::vector<std::string>{R"(k|NULL|{"key":"k","value":1})"});
  EXPECT_EQ(raw_query(database, "PRAGMA journal_mode"), "wal");
}

TEST_F(StoreFile, NotADatabaseIsReportedWithTheEngineText) {
  // The temporary stream closes at the end of this statement, so the text is on disk before run
  // opens the file.
  std::ofstream(database) << "this is not a database file, just some text that is long enough";
  EXPECT_EQ(run(R"({"action":"list","args":{"table":"books"}})"), R"({"error":"file is not a database"})");
}

TEST_F(StoreFile, DataDirectoryAndFilesAreReadableByTheUserOnly) {
  auto dir = folder.path() / "data" / "org.example.app";
  auto file = dir / kDatabaseFileName;
  // The folders and the library are made before the action is looked up, so even an unknown action
  // leaves them behind for the mode checks.
  auto reply = run_local_storage_request(dir, "nope", Json(nullptr));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "Unknown storage action");
  EXPECT_EQ(mode_of(folder.path() / "data"), 0700u);
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);

  // Keep a reader open so that the journal files stay while a write happens.
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &reader), SQLITE_OK);
  // Opening alone reads nothing; this query makes the reader really join the library. SQLite
  // removes the journal files when the last connection closes.
  ASSERT_EQ(sqlite3_exec(reader, "SELECT count(*) FROM books", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_TRUE(run_local_storage_request(dir, "put", Json::parse(R"({"table":"meta","values":[{"key":"account-session","value":"token"}]})")));
  EXPECT_EQ(mode_of(file.string() + "-wal"), 0600u);
  EXPECT_EQ(mode_of(file.string() + "-shm"), 0600u);
  sqlite3_close(reader);
}

TEST_F(StoreFile, AnExistingDirectoryKeepsItsModeAndAFileInTheWayIsAnError) {
  ::chmod(folder.path().c_str(), 0755);
  ASSERT_TRUE(run_local_storage_request(folder.path(), "clear", Json(nullptr)));
  EXPECT_EQ(mode_of(folder.path()), 0755u);

  auto blocker = folder.path() / "file";
  std::ofstream(blocker) << "x";
  // A path below a plain file cannot be created, and the answer carries the system's own error
  // text.
  auto reply = run_local_storage_request(blocker / "sub", "clear", Json(nullptr));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "Not a directory");
}

}  // namespace
}  // namespace tervalon::storage::testing
