// Many writers at once, and a writer killed in the middle of a commit.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <latch>
#include <random>
#include <thread>

#include "tests/native-storage/store_test_support.hpp"

extern char** environ;

namespace tervalon::storage::testing {
namespace {

TEST(Concurrency, SixtyFourWritersAllLand) {
  TempFolder folder;
  const std::string database = (folder.path() / "tervalon.sqlite").string();
  constexpr int kWriters = 64;
  std::latch start(kWriters);
  std::vector<std::string> errors(kWriters);
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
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

// The harness as a child process fed through a pipe.
class Harness {
 public:
  explicit Harness(const std::string& database) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string program = STORE_CLI_PATH;
    char* argv[] = {program.data(), const_cast<char*>(database.c_str()), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_child_ = in[1];
    from_child_ = ::fdopen(out[0], "r");
  }
  ~Harness() {
    kill();
    if (to_child_ >= 0) ::close(to_child_);
    if (from_child_ != nullptr) std::fclose(from_child_);
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  bool started() const { return pid_ > 0 && from_child_ != nullptr; }
  bool send(const std::string& line) {
    std::string text = line + "\n";
    for (std::size_t done = 0; done < text.size();) {
      ssize_t n = ::write(to_child_, text.data() + done, text.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  std::string receive() {
    std::string line;
    for (int c; (c = std::fgetc(from_child_)) != EOF && c != '\n';) line += static_cast<char>(c);
    return line;
  }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  std::FILE* from_child_ = nullptr;
};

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

TEST(Durability, KilledWriterLeavesWholeCommitsOnly) {
  ::signal(SIGPIPE, SIG_IGN);
  TempFolder folder;
  const std::string database = (folder.path() / "tervalon.sqlite").string();
  constexpr int kNodes = 300;
  std::mt19937 random(20240601);
  int batch = 0;
  std::vector<bool> killed;  // per batch: the writer died while sending it
  for (int round = 0; round < 8; ++round) {
    Harness harness(database);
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
    killed.push_back(true);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
    harness.kill();

    ASSERT_EQ(raw_query(database, "PRAGMA integrity_check"), "ok");
    for (int b = 0; b < batch; ++b) {
      std::string book = "batch-" + std::to_string(b);
      std::string nodes = raw_query(database, "SELECT count(*) FROM nodes WHERE book_id='" + book + "'");
      std::string records = raw_query(database, "SELECT count(*) FROM syncRecords WHERE book_id='" + book + "'");
      if (killed[b]) {
        EXPECT_TRUE(nodes == "0" || nodes == std::to_string(kNodes)) << book << ": " << nodes;
      } else {
        EXPECT_EQ(nodes, std::to_string(kNodes)) << book;
      }
      EXPECT_EQ(records, nodes) << book;
    }
  }
}

}  // namespace
}  // namespace tervalon::storage::testing
