#include "src/commands/book_read_queue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <latch>
#include <thread>

#include "src/commands/book_file_reads.hpp"
#include "src/commands/dispatch_app_command.hpp"
#include "tests/shell-fakes/fake_app.hpp"

namespace tervalon {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using testing::ReplyProbe;

// Waits for a condition that other threads make true; false after five seconds.
template <typename Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(BookReadQueue, RunsAtMostItsReadsAtOnce) {
  BookReadQueue queue({.max_reads = 2});
  std::latch release(1);
  std::atomic<int> started{0};
  std::atomic<int> done{0};
  for (int i = 0; i < 5; ++i) {
    queue.submit([&] {
      ++started;
      release.wait();
      ++done;
    });
  }
  ASSERT_TRUE(eventually([&] { return started == 2; }));
  EXPECT_EQ(queue.load().running, 2u);
  EXPECT_EQ(queue.load().waiting, 3u);
  release.count_down();
  ASSERT_TRUE(eventually([&] { return done == 5 && queue.load().running == 0; }));
}

TEST(BookReadQueue, ReadsThatNeverStartedAreRejectedWhenTheQueueGoesOrTheirPageDoes) {
  for (const bool page_gone : {false, true}) {
    SCOPED_TRACE(page_gone ? "page gone" : "queue gone");
    ReplyProbe running;
    std::vector<ReplyProbe> waiting(3);
    {
      std::latch may_end(1);
      // With the queue going, the read under way ends only once the queue has
      // rejected the others: ended sooner, its thread may start the next one
      // before the queue begins to go, and that read is rightly answered.
      std::jthread releaser;
      BookReadQueue queue({.max_reads = 1});
      std::atomic<bool> started{false};
      queue.submit([&, reply = running.channel()] {
        started = true;
        may_end.wait();
        reply.resolve(Json("read"));
      });
      ASSERT_TRUE(eventually([&] { return started.load(); }));
      for (auto& probe : waiting) queue.submit([reply = probe.channel()] { reply.resolve(Json("read")); });
      if (page_gone) {
        queue.drop_waiting();
        EXPECT_EQ(queue.load().waiting, 0u);
        for (auto& probe : waiting) EXPECT_EQ(probe.error(), "the command ended without an answer");
        may_end.count_down();
      } else {
        releaser = std::jthread([&] {
          eventually([&] { return std::ranges::all_of(waiting, [](const ReplyProbe& probe) { return probe.answered(); }); });
          may_end.count_down();
        });
      }
    }
    EXPECT_EQ(running.value(), Json("read"));
    for (auto& probe : waiting) EXPECT_EQ(probe.error(), "the command ended without an answer");
  }
}

struct AppReads : ::testing::Test {
  static constexpr std::uint64_t kRead = 1024 * 1024;
  void SetUp() override {
    const fs::path books = app.folders().app_data / "books";
    fs::create_directories(books);
    std::ofstream(books / "book.bin", std::ios::binary) << std::string(kRead, 'x');
  }
  void read(AppCommands& commands, const ReplyProbe& probe) {
    auto call = app.call("read_book_range", Json{{"path", "books/book.bin"}, {"offset", 0}, {"length", kRead}}, probe);
    ASSERT_TRUE(commands.dispatch_app_command(call));
  }
  test_support::TempFolder temp;
  testing::FakeApp app{temp.path()};
};

// Many large reads at once: the store answers meanwhile.
TEST_F(AppReads, TheStoreAnswersWhileManyReadsWait) {
  AppCommands commands({.max_reads = 2});
  std::vector<ReplyProbe> reads(12);
  for (auto& probe : reads) read(commands, probe);
  ReplyProbe store;
  auto list = app.call("local_storage", Json{{"action", "list"}, {"args", {{"table", "books"}}}}, store);
  ASSERT_TRUE(commands.dispatch_app_command(list));
  EXPECT_EQ(store.value(), Json::array());
  for (auto& probe : reads) EXPECT_EQ(probe.bytes().size(), kRead);
}

// The reads a page asked for and did not see start end with it: the next
// page's read does not wait behind them.
TEST_F(AppReads, ThePagesWaitingReadsEndWhenItGoes) {
  AppCommands commands({.max_reads = 1});
  std::vector<ReplyProbe> reads(60);
  for (auto& probe : reads) read(commands, probe);
  app.page_gone();
  ReplyProbe next_page;
  read(commands, next_page);
  EXPECT_EQ(next_page.bytes().size(), kRead);
  const auto ended = std::count_if(reads.begin(), reads.end(), [](const ReplyProbe& probe) {
    return probe.answered() && probe.error() == "the command ended without an answer";
  });
  EXPECT_GT(ended, 50);
}

}  // namespace
}  // namespace tervalon
