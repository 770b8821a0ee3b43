#pragma once
// The queue that the page's reads of book files wait in. Reads of hundreds of
// megabytes at once took the runtime's workers from the store's calls and
// held gigabytes in the host; here at most `max_reads` run at a time, on
// threads of their own, and a read starts only while the bytes of the reads
// not yet handed whole to the page stay under `max_bytes`. Reads start in the
// order they came.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/shell/invocation.hpp"

namespace tervalon {

class BookReadQueue {
 public:
  struct Limits {
    std::size_t max_reads = 2;
    std::uint64_t max_bytes = 128ull * 1024 * 1024;
  };
  // Runs one read. `hold` keeps the read's bytes counted while any copy of it
  // lives: the read hands it on with its answer.
  using Read = std::function<void(shell::BodyHold hold)>;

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
