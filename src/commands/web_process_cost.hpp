#pragma once
// What the host's own web processes have cost so far: the processor time of
// their threads and the memory they hold, read from /proc. The page's backstop
// for a PDF page whose drawing does not end asks this before and while it
// draws: a good page costs what it costs however busy the machine is, while a
// page that runs away keeps spending, or grows by gigabytes. Only the host's
// own web processes are read: the command takes no argument, so nothing the
// page sends can name another process or a path.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/result.hpp"

namespace tervalon {

namespace shell {
struct Invocation;
}

struct ProcessCost {
  // Every thread's, the ended ones included.
  std::uint64_t processor_ms = 0;
  // The threads WebKit runs the page's workers on (the PDF engine's among them).
  std::uint64_t worker_processor_ms = 0;
  // Each of those threads' own, by its thread id: every worker has a thread
  // of its own, and the page tells its document's worker from the others by
  // the thread that came with it.
  std::map<pid_t, std::uint64_t> worker_threads;
  std::uint64_t resident_bytes = 0;
};

// The processes below this one (children, and theirs) whose name is WebKit's
// web process: with the sandbox on, WebKit starts them under bubblewrap.
std::vector<pid_t> own_web_processes();

// The cost of `pid`, refused unless it is this process or one below it.
Result<ProcessCost> own_process_cost(pid_t pid);

// The app command `web_process_cost` {} → {processorMs, workerProcessorMs,
// workerThreads: {thread id: processor ms}, residentBytes}, summed over the
// host's web processes. False when the call is another command.
bool dispatch_web_process_cost(shell::Invocation& call);

// The end-to-end tests' seam: how many times the processor time reported is
// the real one, so that a test can have a page stopped by the page's backstop
// on purpose. Defined only in the test build of the host (`tervalon-e2e`).
[[gnu::weak]] std::uint64_t processor_cost_test_scale();

}  // namespace tervalon
