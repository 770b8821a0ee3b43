#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "platform/runtime/runtime.hpp"

namespace tervalon::runtime {
namespace {

using namespace std::chrono_literals;

TEST(Runtime, WorkersRunEveryTaskBeforeTheRuntimeGoes) {
  std::atomic<int> done{0};
  std::set<std::thread::id> threads;
  std::mutex mutex;
  {
    Runtime runtime(3);
    for (int i = 0; i < 200; ++i) {
      runtime.spawn([&] {
        {
          std::lock_guard lock(mutex);
          threads.insert(std::this_thread::get_id());
        }
        ++done;
      });
    }
  }
  EXPECT_EQ(done.load(), 200);
  EXPECT_LE(threads.size(), 3u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// Blocking tasks that wait for each other only finish when each gets a thread
// of its own: the pool must grow instead of queueing them behind each other.
TEST(Runtime, BlockingPoolGrowsForTasksThatWaitOnEachOther) {
  constexpr int kTasks = 40;
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  std::atomic<int> finished{0};
  {
    Runtime runtime(1);
    for (int i = 0; i < kTasks; ++i) {
      runtime.spawn_blocking([&] {
        std::unique_lock lock(mutex);
        ++running;
        changed.notify_all();
        if (changed.wait_for(lock, 10s, [&] { return running == kTasks; })) ++finished;
      });
    }
  }
  EXPECT_EQ(finished.load(), kTasks);
}

TEST(Runtime, BlockingThreadsAreReusedWhenIdle) {
  std::set<std::thread::id> threads;
  std::mutex mutex;
  Runtime runtime(1);
  for (int i = 0; i < 20; ++i) {
    std::promise<void> ran;
    runtime.spawn_blocking([&] {
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
      ran.set_value();
    });
    ran.get_future().wait();
    std::this_thread::sleep_for(2ms);  // let the thread go back to waiting
  }
  EXPECT_LE(threads.size(), 2u);
}

}  // namespace
}  // namespace tervalon::runtime
