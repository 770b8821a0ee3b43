#include "src/commands/web_process_cost.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "src/commands/dispatch_app_command.hpp"
#include "tests/shell-fakes/fake_app.hpp"

namespace tervalon {
namespace {

// A child that takes `name` and waits until its parent ends it.
class NamedChild {
 public:
  explicit NamedChild(const char* name) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_NAME, name);
      char done = 1;
      (void)!::write(ready[1], &done, 1);
      for (;;) ::pause();
    }
    char done = 0;
    (void)!::read(ready[0], &done, 1);
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~NamedChild() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

TEST(WebProcessCost, ReadsItsOwnThreadsAsTheyWork) {
  const auto before = own_process_cost(::getpid());
  ASSERT_TRUE(before) << before.error();
  EXPECT_GT(before.value().resident_bytes, 0u);
  // A thread of this process works until the reading shows it, however slow the machine.
  std::atomic<bool> done = false;
  std::thread busy([&] {
    while (!done) {
    }
  });
  std::uint64_t now = before.value().processor_ms;
  for (int reading = 0; reading < 1'000'000 && now <= before.value().processor_ms + 20; ++reading) {
    std::this_thread::yield();
    now = own_process_cost(::getpid()).value().processor_ms;
  }
  done = true;
  busy.join();
  EXPECT_GT(now, before.value().processor_ms + 20);
}

// A thread named as WebKit names a worker's, which spins or rests until told to end.
class WorkerThread {
 public:
  explicit WorkerThread(bool spins) {
    thread_ = std::thread([this, spins] {
      ::pthread_setname_np(::pthread_self(), "WebCore: Worker");
      id_ = ::gettid();
      while (!done_) {
        if (!spins) done_.wait(false);
      }
    });
    while (id_ == 0) std::this_thread::yield();
  }
  ~WorkerThread() {
    done_ = true;
    done_.notify_all();
    thread_.join();
  }
  pid_t id() const { return id_; }

 private:
  std::atomic<bool> done_ = false;
  std::atomic<pid_t> id_ = 0;
  std::thread thread_;
};

TEST(WebProcessCost, TellsEachWorkerThreadApart) {
  WorkerThread busy(true);
  WorkerThread resting(false);
  ProcessCost cost;
  for (int reading = 0; reading < 1'000'000 && cost.worker_threads[busy.id()] <= 50; ++reading) {
    std::this_thread::yield();
    cost = own_process_cost(::getpid()).value();
  }
  ASSERT_GT(cost.worker_threads[busy.id()], 50u);
  ASSERT_TRUE(cost.worker_threads.contains(resting.id()));
  EXPECT_LT(cost.worker_threads.at(resting.id()), 20u);
  // Only the workers' threads: the test's own main thread is none of them.
  EXPECT_FALSE(cost.worker_threads.contains(::getpid()));
  EXPECT_EQ(cost.worker_threads.size(), 2u);
  EXPECT_GE(cost.worker_processor_ms, cost.worker_threads.at(busy.id()) + cost.worker_threads.at(resting.id()));
}

TEST(WebProcessCost, RefusesEveryProcessButItsOwn) {
  NamedChild child("cost-child");
  EXPECT_TRUE(own_process_cost(child.pid()));
  for (pid_t other : {pid_t{1}, ::getppid(), pid_t{0}, pid_t{-1}}) {
    auto cost = own_process_cost(other);
    ASSERT_FALSE(cost) << other;
    EXPECT_EQ(cost.error(), "Only the application's own processes are read");
  }
}

TEST(WebProcessCost, FindsOnlyItsOwnWebProcesses) {
  EXPECT_TRUE(own_web_processes().empty());
  NamedChild web("WebKitWebProcess");
  NamedChild network("WebKitNetworkProcess");
  EXPECT_EQ(own_web_processes(), std::vector<pid_t>{web.pid()});
}

TEST(WebProcessCost, TheCommandTakesNoArgumentAndAnswersForTheWebProcess) {
  test_support::TempFolder temp;
  testing::FakeApp app{temp.path()};
  AppCommands commands;
  const auto dispatch = [&](shell::Json arguments) {
    testing::ReplyProbe probe;
    auto call = app.call("web_process_cost", std::move(arguments), probe);
    EXPECT_TRUE(commands.dispatch_app_command(call));
    return probe;
  };
  EXPECT_EQ(dispatch(shell::Json::object()).error(), "No web process of the application is running");
  NamedChild web("WebKitWebProcess");
  EXPECT_EQ(dispatch(shell::Json{{"pid", 1}}).error(), "web_process_cost takes no arguments");
  const shell::Json cost = dispatch(shell::Json::object()).value();
  EXPECT_TRUE(cost["processorMs"].is_number_unsigned()) << cost.dump();
  EXPECT_TRUE(cost["workerProcessorMs"].is_number_unsigned()) << cost.dump();
  EXPECT_TRUE(cost["workerThreads"].is_object()) << cost.dump();
  EXPECT_GT(cost["residentBytes"].get<std::uint64_t>(), 0u);
}

}  // namespace
}  // namespace tervalon
