/*
 * Adds up processor time and resident memory for the WebKit processes below the host, working from
 * /proc text. A command call starts a task that takes a snapshot of the process table, picks the
 * web processes by name and ancestry, then costs them one by one; each costing checks the ancestry
 * again on a snapshot of its own. A process or thread that vanishes after it was listed is left
 * out of the sums and does not fail the command.
 */
#include "src/commands/web_process_cost.hpp"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "platform/runtime/runtime.hpp"
#include "platform/shell/app_handle.hpp"
#include "platform/shell/invocation.hpp"

namespace tervalon {
namespace {

// Linux keeps 15 characters of a thread's or process's name.
constexpr std::string_view kWebProcessName = "WebKitWebProces";
constexpr std::string_view kWorkerThreadName = "WebCore: Worker";

// A file that is gone or cannot be opened gives an empty string, which the callers take as no
// data.
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Stat {
  std::string name;
  pid_t parent = 0;
  std::uint64_t ticks = 0;
};

// `stat`'s name is in parentheses and may hold blanks or parentheses itself:
// the fields after the last one are plain numbers.
std::optional<Stat> read_stat(const std::filesystem::path& file) {
  const std::string text = read_text(file);
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  // For `42 (a) b) S 1 ...` the name is `a) b` and the fields start at `S`. The size test keeps
  // `substr` from throwing on a text that ends right at the parenthesis.
  if (open == std::string::npos || close == std::string::npos || close < open || close + 2 > text.size()) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::string state;
  long parent = 0;
  fields >> state >> parent;
  // Fields 5 to 13, then utime and stime (14 and 15).
  std::string skipped;
  for (int i = 0; i < 9; ++i) fields >> skipped;
  std::uint64_t user = 0;
  std::uint64_t system = 0;
  if (!(fields >> user >> system)) return std::nullopt;
  return Stat{text.substr(open + 1, close - open - 1), static_cast<pid_t>(parent), user + system};
}

// Multiplies before dividing to keep fractions of a second: at 100 ticks a second, 250 ticks give
// 2500 ms. A failed `sysconf` gives 0 rather than a division by a negative number.
std::uint64_t ticks_to_ms(std::uint64_t ticks) {
  static const long per_second = sysconf(_SC_CLK_TCK);
  return per_second > 0 ? ticks * 1000 / static_cast<std::uint64_t>(per_second) : 0;
}

// Reads the kernel's kB figure, so `VmRSS: 2048 kB` becomes 2097152 bytes. A process that has
// ended, or whose status has no such line, counts as 0.
std::uint64_t resident_bytes(pid_t pid) {
  std::istringstream lines(read_text("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("VmRSS:", 0) != 0) continue;
    std::uint64_t kib = 0;
    const auto digits = line.find_first_of("0123456789");
    if (digits != std::string::npos) std::from_chars(line.data() + digits, line.data() + line.size(), kib);
    return kib * 1024;
  }
  return 0;
}

// Each entry of `folder` whose name is a number, by that number. Entries go
// while they are listed (threads end, processes exit): the listing then
// stops where it is, and never throws.
void each_numbered(const std::filesystem::path& folder, const std::function<void(long, const std::filesystem::path&)>& visit) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    long number = 0;
    // The whole name must be digits: `self` fails to parse, and `12ab` parses but stops short of
    // the end.
    const auto [end, failed] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (failed == std::errc() && end == name.data() + name.size()) visit(number, entries->path());
  }
}

std::map<pid_t, Stat> all_processes() {
  std::map<pid_t, Stat> found;
  each_numbered("/proc", [&](long pid, const std::filesystem::path& folder) {
    // A process gone since the listing reads as nothing.
    if (auto stat = read_stat(folder / "stat")) found.emplace(static_cast<pid_t>(pid), std::move(*stat));
  });
  return found;
}

// Climbs parent links within one snapshot; a process counts as below itself. Entries are read at
// different moments, so reused ids could link into a loop: the limit of 64 steps ends the climb.
bool is_below(pid_t pid, pid_t ancestor, const std::map<pid_t, Stat>& processes) {
  for (int depth = 0; depth < 64 && pid > 1; ++depth) {
    if (pid == ancestor) return true;
    auto it = processes.find(pid);
    if (it == processes.end()) return false;
    pid = it->second.parent;
  }
  // Reached at pid 1 or below, or after the last step; it still matches a host that itself runs as
  // pid 1.
  return pid == ancestor;
}

}  // namespace

std::vector<pid_t> own_web_processes() {
  const auto processes = all_processes();
  std::vector<pid_t> found;
  for (const auto& [pid, stat] : processes) {
    if (stat.name.starts_with(kWebProcessName) && pid != getpid() && is_below(pid, getpid(), processes)) {
      found.push_back(pid);
    }
  }
  return found;
}

Result<ProcessCost> own_process_cost(pid_t pid) {
  // Checked on a fresh snapshot, because the id may have passed to an unrelated process since the
  // caller listed it.
  if (pid <= 0 || !is_below(pid, getpid(), all_processes())) return fail("Only the application's own processes are read");
  const std::filesystem::path root = "/proc/" + std::to_string(pid);
  auto process = read_stat(root / "stat");
  if (!process) return fail("The process has ended");
  ProcessCost cost;
  cost.processor_ms = ticks_to_ms(process->ticks);
  cost.resident_bytes = resident_bytes(pid);
  // Only threads alive now are listed, so a worker that ended drops out of the worker figures
  // while its time stays in `processor_ms`.
  each_numbered(root / "task", [&](long id, const std::filesystem::path& task) {
    auto thread = read_stat(task / "stat");
    if (!thread || !thread->name.starts_with(kWorkerThreadName)) return;
    const std::uint64_t ms = ticks_to_ms(thread->ticks);
    cost.worker_processor_ms += ms;
    cost.worker_threads.emplace(static_cast<pid_t>(id), ms);
  });
  return cost;
}

bool dispatch_web_process_cost(shell::Invocation& call) {
  if (call.command != "web_process_cost") return false;
  // Read out before `call` is moved into the task; once this returns true, the caller's `call` is
  // moved from.
  shell::AppHandle* app = call.app;
  app->runtime().spawn([call = std::move(call)] {
    const auto* arguments = std::get_if<shell::Json>(&call.payload);
    // A payload that is absent, not an object, or `{}` passes; only an object with members is
    // refused.
    if (arguments != nullptr && arguments->is_object() && !arguments->empty()) {
      return call.reply.reject("web_process_cost takes no arguments");
    }
    const auto pids = own_web_processes();
    if (pids.empty()) return call.reply.reject("No web process of the application is running");
    ProcessCost total;
    for (pid_t pid : pids) {
      // One that ended since the listing costs nothing more.
      auto cost = own_process_cost(pid);
      if (!cost) continue;
      total.processor_ms += cost.value().processor_ms;
      total.worker_processor_ms += cost.value().worker_processor_ms;
      // Thread ids are unique across processes, so merging the maps loses no entry.
      total.worker_threads.merge(cost.value().worker_threads);
      total.resident_bytes += cost.value().resident_bytes;
    }
    // The weak function's address is null unless a test build defines it, which leaves the scale
    // at 1. Only `processorMs` is multiplied.
    const std::uint64_t scale = processor_cost_test_scale ? processor_cost_test_scale() : 1;
    shell::Json threads = shell::Json::object();
    for (const auto& [id, ms] : total.worker_threads) threads[std::to_string(id)] = ms;
    call.reply.resolve(shell::Json{{"processorMs", total.processor_ms * scale},
                                   {"workerProcessorMs", total.worker_processor_ms},
                                   {"workerThreads", std::move(threads)},
                                   {"residentBytes", total.resident_bytes}});
  });
  return true;
}

}  // namespace tervalon
