#include "src/commands/book_read_queue.hpp"

#include <pthread.h>

#include <algorithm>

namespace tervalon {

struct BookReadQueue::Shared {
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::deque<Waiting> waiting;
  std::size_t running = 0;
  std::uint64_t bytes_in_flight = 0;
  bool stopping = false;
};

BookReadQueue::BookReadQueue(Limits limits) : limits_(limits), shared_(std::make_shared<Shared>()) {
  limits_.max_reads = std::max<std::size_t>(1, limits_.max_reads);
  for (std::size_t i = 0; i < limits_.max_reads; ++i) threads_.emplace_back([this] { serve(); });
}

BookReadQueue::~BookReadQueue() {
  std::deque<Waiting> dropped;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    dropped.swap(shared_->waiting);
  }
  shared_->changed.notify_all();
  for (auto& thread : threads_) thread.join();
}

void BookReadQueue::submit(std::uint64_t bytes, Read read) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->waiting.push_back({bytes, std::move(read)});
  }
  shared_->changed.notify_all();
}

void BookReadQueue::drop_waiting() {
  std::deque<Waiting> dropped;
  {
    std::lock_guard lock(shared_->mutex);
    dropped.swap(shared_->waiting);
  }
  // Rejected here, outside the lock: each dropped read's last copy of its call goes.
}

BookReadQueue::Load BookReadQueue::load() const {
  std::lock_guard lock(shared_->mutex);
  return {shared_->running, shared_->waiting.size(), shared_->bytes_in_flight};
}

void BookReadQueue::serve() {
  pthread_setname_np(pthread_self(), "tervalon-books");
  Shared& shared = *shared_;
  for (;;) {
    Waiting next;
    {
      std::unique_lock lock(shared.mutex);
      // Only the first in line may start: a large read is never passed over for good.
      shared.changed.wait(lock, [&] {
        if (shared.stopping) return true;
        if (shared.waiting.empty()) return false;
        const std::uint64_t bytes = shared.waiting.front().bytes;
        return shared.bytes_in_flight == 0 || bytes <= limits_.max_bytes - std::min(limits_.max_bytes, shared.bytes_in_flight);
      });
      if (shared.stopping) return;
      next = std::move(shared.waiting.front());
      shared.waiting.pop_front();
      ++shared.running;
      shared.bytes_in_flight += next.bytes;
    }
    // Another read may fit beside this one.
    shared.changed.notify_all();
    next.read();
    next.read = nullptr;
    {
      std::lock_guard lock(shared.mutex);
      --shared.running;
      shared.bytes_in_flight -= next.bytes;
    }
    shared.changed.notify_all();
  }
}

}  // namespace tervalon
