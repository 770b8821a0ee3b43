#pragma once
// The async runtime of the host: one worker per logical processor for
// asynchronous commands, and a blocking pool (threads on demand, at most 512)
// for work that waits on disks or sockets.
#include <cstddef>
#include <functional>
#include <memory>

namespace tervalon::runtime {

using Task = std::function<void()>;

class Runtime {
 public:
  static constexpr std::size_t kMaxBlockingThreads = 512;

  explicit Runtime(std::size_t workers = 0);  // 0: one per logical processor
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Queues a task on the workers; nothing waits for it.
  void spawn(Task task);
  // Queues a task on the blocking pool; a new thread starts when every
  // blocking thread is busy and fewer than 512 exist.
  void spawn_blocking(Task task);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tervalon::runtime
