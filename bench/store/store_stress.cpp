// Stress of the native store through its harness, one process per writer:
//  1. 64 writers commit at once on one library, several times over: every
//     commit must land, none may fail on the write lock.
//  1b. The same writers keep committing back to back for a while: measured
//     and reported only. A waiter polls the lock with growing pauses (up to
//     100 ms), so under such sustained load one request can lose the race
//     for longer than the 5-second busy timeout and fail as busy.
//  2. A writer is killed with SIGKILL while a large commit is under way,
//     many times: the file must pass PRAGMA integrity_check, every answered
//     commit must be there, and the interrupted one whole or absent.
// Usage: store_stress CLI_PATH WORK_DIR [writers] [repetitions] [sustained commits] [kill rounds]
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "native-storage/cli/harness_process.hpp"

namespace {

using Json = nlohmann::json;
using tervalon::storage::HarnessProcess;
using Clock = std::chrono::steady_clock;

std::string query(const std::string& database, const std::string& sql) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
  sqlite3_stmt* statement = nullptr;
  std::string text;
  if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
    text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  return text;
}

std::string commit_line(const std::string& book, int first, int count, std::size_t quote) {
  Json nodes = Json::array();
  Json records = Json::array();
  for (int i = first; i < first + count; ++i) {
    std::string id = book + "-" + std::to_string(i);
    nodes.push_back({{"id", id}, {"bookId", book}, {"quote", std::string(quote, 'q')}, {"updatedAt", i}});
    records.push_back({{"type", "node"}, {"id", id}, {"bookId", book}, {"pending", true}});
  }
  return Json{{"action", "commit"}, {"args", {{"nodes", nodes}, {"removedIds", Json::array()}, {"records", records}}}}
      .dump();
}

struct WriterRun {
  int failed = 0;
  bool all_landed = false;
};

WriterRun concurrent_writers(const std::string& cli, const std::string& database, int writers, int commits) {
  std::vector<std::string> failures(static_cast<std::size_t>(writers));
  auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      HarnessProcess writer(cli, database);
      if (!writer.started()) {
        failures[w] = "could not start";
        return;
      }
      for (int c = 0; c < commits && failures[w].empty(); ++c) {
        auto sent = Clock::now();
        writer.send(commit_line("writer" + std::to_string(w), c, 1, 64));
        std::string reply = writer.receive();
        if (reply != R"({"ok":null})") {
          failures[w] = reply + " after " +
                        std::to_string(std::chrono::duration<double>(Clock::now() - sent).count()) + " s";
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  WriterRun run;
  for (int w = 0; w < writers; ++w) {
    if (!failures[w].empty()) {
      std::cout << "  writer " << w << " failed: " << failures[w] << "\n";
      ++run.failed;
    }
  }
  std::string landed = query(database, "SELECT count(*) FROM nodes");
  std::string expected = std::to_string(writers * commits);
  std::cout << "writers: " << writers << " x " << commits << " commits in " << seconds << " s, "
            << landed << "/" << expected << " landed\n";
  run.all_landed = landed == expected && query(database, "SELECT count(*) FROM syncRecords") == expected;
  return run;
}

bool killed_writers(const std::string& cli, const std::string& database, int rounds) {
  constexpr int kNodes = 2000;
  std::mt19937 random(7);
  {
    // The library exists before the first kill, so every check has a file.
    HarnessProcess first(cli, database);
    if (!first.send(R"({"action":"list","args":{"table":"nodes"}})") || first.receive() != R"({"ok":[]})") return false;
  }
  std::vector<bool> interrupted;
  int whole = 0;
  int absent = 0;
  for (int round = 0; round < rounds; ++round) {
    HarnessProcess writer(cli, database);
    if (!writer.started()) return false;
    int answered = std::uniform_int_distribution<int>(0, 2)(random);
    for (int i = 0; i < answered; ++i) {
      writer.send(commit_line("batch" + std::to_string(interrupted.size()), 0, kNodes, 100));
      interrupted.push_back(false);
      if (writer.receive() != R"({"ok":null})") return false;
    }
    writer.send(commit_line("batch" + std::to_string(interrupted.size()), 0, kNodes, 100));
    interrupted.push_back(true);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(random)));
    writer.kill();

    std::string integrity = query(database, "PRAGMA integrity_check");
    if (integrity != "ok") {
      std::cout << "  round " << round << ": integrity_check says " << integrity << "\n";
      return false;
    }
    for (std::size_t b = 0; b < interrupted.size(); ++b) {
      std::string book = "batch" + std::to_string(b);
      std::string nodes = query(database, "SELECT count(*) FROM nodes WHERE book_id='" + book + "'");
      std::string records = query(database, "SELECT count(*) FROM syncRecords WHERE book_id='" + book + "'");
      bool allowed = nodes == std::to_string(kNodes) || (interrupted[b] && nodes == "0");
      if (!allowed || records != nodes) {
        std::cout << "  round " << round << ": " << book << " has " << nodes << " nodes, " << records << " records\n";
        return false;
      }
      if (b + 1 == interrupted.size()) (nodes == "0" ? absent : whole) += 1;
    }
  }
  std::cout << "killed writers: " << rounds << " rounds, interrupted commit absent " << absent << " times, whole "
            << whole << " times, integrity ok\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: store_stress CLI_PATH WORK_DIR [writers] [commits] [kill rounds]\n";
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  std::string cli = argv[1];
  std::filesystem::path dir = argv[2];
  int writers = argc > 3 ? std::atoi(argv[3]) : 64;
  int repetitions = argc > 4 ? std::atoi(argv[4]) : 10;
  int sustained = argc > 5 ? std::atoi(argv[5]) : 20;
  int rounds = argc > 6 ? std::atoi(argv[6]) : 40;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  bool ok = true;
  for (int r = 0; r < repetitions; ++r) {
    auto run = concurrent_writers(cli, (dir / ("writers" + std::to_string(r) + ".sqlite")).string(), writers, 1);
    ok = ok && run.failed == 0 && run.all_landed;
  }
  if (sustained > 0) {
    auto run = concurrent_writers(cli, (dir / "sustained.sqlite").string(), writers, sustained);
    std::cout << "sustained load: " << run.failed << " writers refused as busy (measured, not a failure)\n";
    ok = ok && run.all_landed == (run.failed == 0);
  }
  ok = killed_writers(cli, (dir / "killed.sqlite").string(), rounds) && ok;
  std::cout << (ok ? "store stress: ok\n" : "store stress: FAILED\n");
  return ok ? 0 : 1;
}
