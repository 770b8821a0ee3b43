#pragma once
// How a window answers its web process ending (a crash, the kernel's
// out-of-memory killer): the app is loaded again, after a pause that grows
// while the process keeps ending, until it has been loaded again
// kMaxRestarts times within kRestartWindow; the window then stops trying and
// shows a plain message instead, whose button clears the count.
#include <chrono>
#include <deque>

namespace tervalon::shell {

class PageRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMaxRestarts = 3;
  static constexpr std::chrono::seconds kRestartWindow{60};

  struct Decision {
    bool restart = false;                 // false: show the message and wait for the reader
    std::chrono::milliseconds delay{0};  // how long to wait before the load
  };

  Decision on_process_end(Clock::time_point now);
  // The reader asked to try again: the next end starts a fresh count.
  void clear() { restarts_.clear(); }

 private:
  std::deque<Clock::time_point> restarts_;
};

}  // namespace tervalon::shell
