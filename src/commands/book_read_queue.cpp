/*
 * Runs submitted reads on a fixed set of threads that share one locked queue. `submit` appends a
 * read and wakes a thread, and each thread loops in `serve`, taking the front read and running it
 * with the lock released.
 */
#include "src/commands/book_read_queue.hpp"

#include <pthread.h>


namespace tervalon {

struct BookReadQueue::Shared {
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::deque<Read> waiting;
  std::size_t running = 0;
  bool stopping = false;
};

BookReadQueue::BookReadQueue(Limits limits) : limits_(limits), shared_(std::make_shared<Shared>()) {
  // With no threads, submitted reads would wait for good.
  limits_.max_reads = std::max<std::size_t>(1, limits_.max_reads);
  for (std::size_t i = 0; i < limits_.max_reads; ++i) threads_.emplace_back([this] { serve(); });
}

BookReadQueue::~BookReadQueue() {
  std::deque<Read> dropped;
  {
    std::lock_guard lock(shared_->mutex);
    // Set under the mutex, or a thread between its test and its sleep could miss the wake-up.
    shared_->stopping = true;
    dropped.swap(shared_->waiting);
  }
  shared_->changed.notify_all();
  // Their calls are rejected now, not once the reads under way have ended.
  dropped.clear();
  for (auto& thread : threads_) thread.join();
}

void BookReadQueue::submit(Read read) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->waiting.push_back(std::move(read));
  }
  shared_->changed.notify_one();
}

void BookReadQueue::drop_waiting() {
  std::deque<Read> dropped;
  {
    std::lock_guard lock(shared_->mutex);
    dropped.swap(shared_->waiting);
  }
  // Rejected here, outside the lock: each dropped read's last copy of its call goes.
}

BookReadQueue::Load BookReadQueue::load() const {
  std::lock_guard lock(shared_->mutex);
  return {shared_->running, shared_->waiting.size()};
}

void BookReadQueue::serve() {
  pthread_setname_np(pthread_self(), "tervalon-books");
  Shared& shared = *shared_;
  for (;;) {
    Read next;
    {
      std::unique_lock lock(shared.mutex);
      shared.changed.wait(lock, [&] { return shared.stopping || !shared.waiting.empty(); });
      if (shared.stopping) return;
      next = std::move(shared.waiting.front());
      shared.waiting.pop_front();
      // Counted under the same lock as the removal, so `load` sees the read either waiting or
      // running.
      ++shared.running;
    }
    next();
    // Frees what the read captured before it stops counting as running.
    next = nullptr;
    {
      std::lock_guard lock(shared.mutex);
      --shared.running;
    }
  }
}

}  // namespace tervalon
