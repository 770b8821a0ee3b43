// Many writers at once, and a writer killed in the middle of a commit.
#include <signal.h>

#include <chrono>
#include <latch>
#include <random>
#include <thread>

#include "native-storage/cli/harness_process.hpp"
#include "tests/native-storage/store_test_support.hpp"

namespace tervalon::storage::testing {
namespace {

TEST(Concurrency, SixtyFourWritersAllLand) {
  test_support::TempFolder folder;
  const std::string database = (folder.path() / "tervalon.sqlite").string();
  constexpr int kWriters = 64;
  // Counts the writers only, so no request starts until the last thread exists and has built its
  // arguments; this makes the commits collide instead of running one after another.
  std::latch start(kWriters);
  // Sized before the threads start, and each writes only its own slot, so no lock is needed; the
  // slots are read after the joins.
  std::vector<std::string> errors(kWriters);
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    // The index is copied because the loop goes on changing it while threads run.
    writers.emplace_back([&, i] {
      Json args = {{"nodes", {{{"id", "n" + std::to_string(i)}, {"bookId", "b"}}}},
                   {"removedIds", Json::array()},
                   {"records", {{{"type", "node"}, {"id", "n" + std::to_string(i)}, {"bookId", "b"}}}}};
      start.arrive_and_wait();
      auto result = execute_storage_request(database, "commit", args);
      if (!result) errors[i] = result.error();
    });
  }
  for (auto& writer : writers) writer.join();
  for (int i = 0; i < kWriters; ++i) EXPECT_EQ(errors[i], "") << "writer " << i;
  EXPECT_EQ(raw_query(database, "SELECT count(*) FROM nodes WHERE book_id='b'"), std::to_string(kWriters));
  EXPECT_EQ(raw_query(database, "SELECT count(*) FROM syncRecords"), std::to_string(kWriters));
}

// Ids carry the batch number, so batches never overwrite each other: batch 3 with 300 nodes gives
// "3-0" to "3-299" under book "batch-3", and one count per book tells how much of it landed. The
// long quote makes the commit bigger, giving the kill more time to hit it.
std::string batch_commit(int batch, int nodes) {
  Json list = Json::array();
  Json records = Json::array();
  for (int i = 0; i < nodes; ++i) {
    std::string id = std::to_string(batch) + "-" + std::to_string(i);
    list.push_back({{"id", id}, {"bookId", "batch-" + std::to_string(batch)}, {"quote", std::string(200, 'q')}});
    records.push_back({{"type", "node"}, {"id", id}, {"bookId", "batch-" + std::to_string(batch)}});
  }
  return Json{{"action", "commit"}, {"args", {{"nodes", list}, {"removedIds", Json::array()}, {"records", records}}}}
      .dump();
}

// SIGPIPE is ignored because writing to a harness that has died would otherwise end the test
// process itself.
TEST(Durability, KilledWriterLeavesWholeCommitsOnly) {
  ::signal(SIGPIPE, SIG_IGN);
  test_support::TempFolder folder;
  const std::string database = (folder.path() / "tervalon.sqlite").string();
  constexpr int kNodes = 300;
  // The library exists before the first kill, so every check has a file.
  ASSERT_EQ(answer(database, R"({"action":"list","args":{"table":"nodes"}})"), R"({"ok":[]})");
  // A fixed seed repeats the same counts and delays from run to run, though not the exact point
  // where a kill lands.
  std::mt19937 random(20240601);
  int batch = 0;
  std::vector<bool> killed;  // per batch: the writer died while sending it
  for (int round = 0; round < 8; ++round) {
    HarnessProcess harness(STORE_CLI_PATH, database);
    ASSERT_TRUE(harness.started());
    int acknowledged = std::uniform_int_distribution<int>(0, 2)(random);
    for (int i = 0; i < acknowledged; ++i) {
      ASSERT_TRUE(harness.send(batch_commit(batch++, kNodes)));
      killed.push_back(false);
      ASSERT_EQ(harness.receive(), R"({"ok":null})");
    }
    // The next commit is under way when the kill lands (or not yet begun, or
    // just done): any of these must leave whole commits only.
    harness.send(batch_commit(batch++, kNodes));
    // Must be pushed once for each batch number used, since the checks index killed by batch.
    killed.push_back(true);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
    harness.kill();

    ASSERT_EQ(raw_query(database, "PRAGMA integrity_check"), "ok");
    // Goes back over the batches of earlier rounds too, so an acknowledged commit lost by a later
    // kill is also caught.
    for (int b = 0; b < batch; ++b) {
      std::string book = "batch-" + std::to_string(b);
      std::string nodes = raw_query(database, "SELECT count(*) FROM nodes WHERE book_id='" + book + "'");
      std::string records = raw_query(database, "SELECT count(*) FROM syncRecords WHERE book_id='" + book + "'");
      if (killed[b]) {
        EXPECT_TRUE(nodes == "0" || nodes == std::to_string(kNodes)) << book << ": " << nodes;
      } else {
        EXPECT_EQ(nodes, std::to_string(kNodes)) << book;
      }
      // Nodes and records belong to one commit, so even for a killed batch the counts must match:
      // 0 and 0, or 300 and 300.
      EXPECT_EQ(records, nodes) << book;
    }
  }
}

}  // namespace
}  // namespace tervalon::storage::testing
