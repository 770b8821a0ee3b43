#pragma once
// Waits for a probe process the tests started, killing it when it runs past a
// limit, so a hung probe fails its test instead of hanging the suite.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace tervalon::test_support {

struct ChildEnd {
  int exit_status = -1;  // -1 when killed or ended by a signal
  std::chrono::steady_clock::duration took{};
};

inline ChildEnd wait_for_child(pid_t pid, std::chrono::steady_clock::time_point started,
                               std::chrono::steady_clock::duration limit) {
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - started > limit) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::chrono::steady_clock::now() - started};
}

}  // namespace tervalon::test_support
