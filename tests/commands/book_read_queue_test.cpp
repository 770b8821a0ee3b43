#include "src/commands/book_read_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <latch>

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

TEST(BookReadQueue, RunsAtMostItsReadsAtOnceAndCountsBytesUntilTheirHoldsGo) {
  BookReadQueue queue({.max_reads = 2, .max_bytes = 100});
  std::latch release(1);
  std::atomic<int> started{0};
  std::mutex held_mutex;
  std::vector<shell::BodyHold> held;
  const auto blocking_read = [&](shell::BodyHold hold) {
    // The shell paces the large answers that carry a hold: it must test true.
    EXPECT_TRUE(hold);
    ++started;
    release.wait();
    std::lock_guard lock(held_mutex);
    held.push_back(std::move(hold));
  };
  for (int i = 0; i < 5; ++i) queue.submit(10, blocking_read);
  ASSERT_TRUE(eventually([&] { return started == 2; }));
  EXPECT_EQ(queue.load().running, 2u);
  EXPECT_EQ(queue.load().waiting, 3u);
  release.count_down();
  ASSERT_TRUE(eventually([&] { return started == 5 && queue.load().running == 0; }));
  // Finished, but their bytes are still on the way to the page.
  EXPECT_EQ(queue.load().bytes_in_flight, 50u);
  held.clear();
  EXPECT_EQ(queue.load().bytes_in_flight, 0u);
}

TEST(BookReadQueue, AReadWaitsWhileTheBytesInFlightWouldPassTheBound) {
  BookReadQueue queue({.max_reads = 4, .max_bytes = 100});
  std::mutex held_mutex;
  std::vector<shell::BodyHold> held;
  std::atomic<int> done{0};
  const auto keeping_read = [&](shell::BodyHold hold) {
    std::lock_guard lock(held_mutex);
    held.push_back(std::move(hold));
    ++done;
  };
  queue.submit(60, keeping_read);
  queue.submit(60, keeping_read);  // waits: 120 would pass 100
  queue.submit(10, keeping_read);  // waits behind it, though it would fit
  ASSERT_TRUE(eventually([&] { return done == 1; }));
  EXPECT_EQ(queue.load().waiting, 2u);
  {
    std::lock_guard lock(held_mutex);
    held.clear();
  }
  ASSERT_TRUE(eventually([&] { return done == 3; }));
  EXPECT_EQ(queue.load().bytes_in_flight, 70u);

  // A read larger than the bound runs, alone.
  {
    std::lock_guard lock(held_mutex);
    held.clear();
  }
  queue.submit(500, keeping_read);
  ASSERT_TRUE(eventually([&] { return done == 4; }));
  EXPECT_EQ(queue.load().bytes_in_flight, 500u);
  {
    std::lock_guard lock(held_mutex);
    held.clear();
  }
}

TEST(BookReadQueue, ReadsThatNeverStartedAreRejectedWhenTheQueueGoes) {
  ReplyProbe waiting;
  shell::BodyHold kept;
  {
    BookReadQueue queue({.max_reads = 1, .max_bytes = 10});
    std::atomic<bool> first_done{false};
    queue.submit(10, [&](shell::BodyHold hold) {
      kept = std::move(hold);
      first_done = true;
    });
    ASSERT_TRUE(eventually([&] { return first_done.load(); }));
    queue.submit(10, [reply = waiting.channel()](shell::BodyHold) { reply.resolve(Json("read")); });
  }
  EXPECT_EQ(waiting.error(), "the command ended without an answer");
  kept.reset();  // the queue's count outlives it safely
}

// Many large reads at once: the host holds at most the bound of their bytes
// until the page takes them, and the store answers meanwhile.
TEST(BookReadQueue, TheAppsReadsHoldBoundedBytesAndTheStoreAnswersMeanwhile) {
  test_support::TempFolder temp;
  testing::FakeApp app{temp.path()};
  constexpr std::uint64_t kRead = 1024 * 1024;
  AppCommands commands({.max_reads = 2, .max_bytes = 4 * kRead});
  const fs::path books = app.folders().app_data / "books";
  fs::create_directories(books);
  std::ofstream(books / "book.bin", std::ios::binary) << std::string(kRead, 'x');

  // Each probe keeps its answer, as WebKit keeps a body until the page has it.
  std::vector<ReplyProbe> reads(12);
  for (auto& probe : reads) {
    auto call = app.call("read_book_range", Json{{"path", "books/book.bin"}, {"offset", 0}, {"length", kRead}}, probe);
    ASSERT_TRUE(commands.dispatch_app_command(call));
  }
  const auto answered = [&] {
    return std::count_if(reads.begin(), reads.end(), [](const ReplyProbe& probe) { return probe.answered(); });
  };
  ASSERT_TRUE(eventually([&] { return answered() == 4; }));

  ReplyProbe store;
  auto list = app.call("local_storage", Json{{"action", "list"}, {"args", {{"table", "books"}}}}, store);
  ASSERT_TRUE(commands.dispatch_app_command(list));
  EXPECT_EQ(store.value(), Json::array());
  EXPECT_EQ(answered(), 4) << "no more than the bound of bytes waits for the page";

  // The page takes the answers: the other reads follow. Those answered now are
  // told apart first, as each one let go lets another read answer meanwhile.
  std::vector<bool> taken;
  for (const auto& probe : reads) taken.push_back(probe.answered());
  for (std::size_t i = 0; i < reads.size(); ++i) {
    if (taken[i]) reads[i] = ReplyProbe();
  }
  ASSERT_TRUE(eventually([&] { return answered() >= 4; }));
}

}  // namespace
}  // namespace tervalon
