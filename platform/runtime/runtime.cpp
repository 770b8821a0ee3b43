/*
 * Runs queued tasks on two sets of threads that share one mutex: a fixed set of workers, and a
 * blocking set that grows as tasks arrive. The spawn calls queue under the mutex and wake one
 * thread, which takes the oldest task and runs it with the mutex released. The destructor raises
 * the stop flag, wakes everyone and joins.
 */
#include "platform/runtime/runtime.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

namespace tervalon::runtime {
namespace {

void name_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace

// A task that throws reaches std::terminate, which the crash capture reports
// as a panic: commands answer errors as values and never throw.
struct Runtime::Impl {
  std::mutex mutex;
  std::condition_variable work_ready;
  std::condition_variable blocking_ready;
  std::deque<Task> work;
  std::deque<Task> blocking;
  std::vector<std::thread> workers;
  std::vector<std::thread> blocking_threads;
  // Threads inside the wait, including one that was notified but has not woken yet. With one idle
  // thread and two tasks queued, 2 > 1 starts another thread.
  std::size_t idle_blocking = 0;
  bool stopping = false;

  void worker_loop() {
    name_thread("tervalon-worker");
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mutex);
        work_ready.wait(lock, [&] { return stopping || !work.empty(); });
        // An empty queue here means stopping is set. Tasks still queued at shutdown are therefore
        // run before the thread leaves.
        if (work.empty()) return;
        task = std::move(work.front());
        work.pop_front();
      }
      // Runs outside the lock, so a task may itself call spawn without deadlocking.
      task();
    }
  }

  void blocking_loop() {
    name_thread("tervalon-block");
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mutex);
        ++idle_blocking;
        blocking_ready.wait(lock, [&] { return stopping || !blocking.empty(); });
        --idle_blocking;
        if (blocking.empty()) return;
        task = std::move(blocking.front());
        blocking.pop_front();
      }
      task();
    }
  }
};

Runtime::Runtime(std::size_t workers) : impl_(std::make_unique<Impl>()) {
  // hardware_concurrency() may report 0 when the count is unknown; at least one worker must exist
  // or spawned tasks would never run.
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  impl_->workers.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    impl_->workers.emplace_back([impl = impl_.get()] { impl->worker_loop(); });
  }
}

Runtime::~Runtime() {
  {
    // The flag changes under the mutex so that a thread between testing its condition and going to
    // sleep cannot miss the wake-up.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->work_ready.notify_all();
  impl_->blocking_ready.notify_all();
  for (auto& thread : impl_->workers) thread.join();
  for (auto& thread : impl_->blocking_threads) thread.join();
}

void Runtime::spawn(Task task) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->work.push_back(std::move(task));
  }
  impl_->work_ready.notify_one();
}

void Runtime::spawn_blocking(Task task) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->blocking.push_back(std::move(task));
    // Queued tasks beyond the idle threads need threads of their own, up to the cap.
    if (impl_->blocking.size() > impl_->idle_blocking && impl_->blocking_threads.size() < kMaxBlockingThreads) {
      impl_->blocking_threads.emplace_back([impl = impl_.get()] { impl->blocking_loop(); });
    }
  }
  impl_->blocking_ready.notify_one();
}

}  // namespace tervalon::runtime
