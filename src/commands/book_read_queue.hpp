#pragma once
// The queue that the page's reads of book files wait in. Reads of hundreds of
// megabytes at once took the runtime's workers from the store's calls; here
// at most `max_reads` run at a time, on threads of their own, in the order
// they came. What a read holds is bounded by the cap on one call (4 MiB, see
// book_file_reads.hpp); what the host holds of answers on their way to the
// page, by the page's own budget of bytes in flight (ui/store/bookFiles.ts)
// and, whatever another reader of the road does, by the road's own bound
// (book_road.hpp).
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

  void submit(Read read);

  // Drops every read that has not started (their calls are rejected): the page
  // that asked went, and nobody would take the bytes. Those under way end as
  // they are.
  void drop_waiting();

  struct Load {
    std::size_t running = 0;
    std::size_t waiting = 0;
  };
  Load load() const;

 private:
  struct Shared;
  void serve();

  Limits limits_;
  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> threads_;
};

}  // namespace tervalon
