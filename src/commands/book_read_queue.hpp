#pragma once
// The queue that the page's reads of book files wait in. Reads of hundreds of
// megabytes at once took the runtime's workers from the store's calls; here
// at most `max_reads` run at a time, on threads of their own, and a read
// starts only while the bytes of the reads under way stay under `max_bytes`.
// Reads start in the order they came. What the host holds of answers on their
// way to the page is bounded by the page's own budget of bytes in flight
// (ui/store/bookFiles.ts) and the cap on one answer.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tervalon {

class BookReadQueue {
 public:
  struct Limits {
    std::size_t max_reads = 2;
    std::uint64_t max_bytes = 128ull * 1024 * 1024;
  };
  // Runs one read and answers it.
  using Read = std::function<void()>;

  BookReadQueue() : BookReadQueue(Limits{}) {}
  explicit BookReadQueue(Limits limits);
  // Waits for the reads under way; the ones that did not start are dropped,
  // which rejects their calls.
  ~BookReadQueue();
  BookReadQueue(const BookReadQueue&) = delete;
  BookReadQueue& operator=(const BookReadQueue&) = delete;

  // `bytes`: at most what the read will hold. A read larger than `max_bytes`
  // runs alone.
  void submit(std::uint64_t bytes, Read read);

  // Drops every read that has not started (their calls are rejected): the page
  // that asked went, and nobody would take the bytes. Those under way end as
  // they are.
  void drop_waiting();

  struct Load {
    std::size_t running = 0;
    std::size_t waiting = 0;
    std::uint64_t bytes_in_flight = 0;
  };
  Load load() const;

 private:
  struct Waiting {
    std::uint64_t bytes;
    Read read;
  };
  struct Shared;
  void serve();

  Limits limits_;
  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> threads_;
};

}  // namespace tervalon
