// An unrelated GIO file load in a process whose main loop hands book reads on
// as the host does (platform/shell/paced_answer_stream, linked unchanged):
// READS reads of MiB_EACH, asked as the page asks them (answers of at most
// 1 MiB, at most 4 MiB of them in flight, ui/store/bookFiles.ts), each answer
// read in WebKit's 8 KiB pieces with g_input_stream_read_async and sent as one
// message each on a local sequenced-packet socket, which a thread standing in
// for the web process drains. The load's time against the same load with no
// read under way, before and after the reads. Goal: at most 2 times.
//
//   gio_load [READS] [MiB_EACH] [LOADS] [KiB_LOADED]
#include <gio/gio.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/paced_answer_stream.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr gsize kPiece = 8 * 1024;

constexpr std::size_t kAnswerBytes = 1024 * 1024;
constexpr std::size_t kAnswersInFlight = 4;

// The answers still to ask for, and those under way.
struct Page {
  std::size_t to_ask = 0;
  std::size_t under_way = 0;
};

struct Answer {
  const tervalon::shell::AnswerTurns* turns = nullptr;
  GInputStream* stream = nullptr;
  int socket = -1;
  std::array<char, kPiece> piece{};
  Page* page = nullptr;
};

void start(Answer* answer) {
  --answer->page->to_ask;
  ++answer->page->under_way;
  answer->stream = tervalon::shell::paced_answer_stream(tervalon::shell::Bytes(kAnswerBytes, 'y'), *answer->turns);
}

void read_next(Answer* answer);

void on_piece(GObject* source, GAsyncResult* result, gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
  if (got <= 0) {
    g_object_unref(answer->stream);
    answer->stream = nullptr;
    --answer->page->under_way;
    // The page asks for the next piece as soon as one comes.
    if (answer->page->to_ask == 0) return;
    start(answer);
    read_next(answer);
    return;
  }
  // WebKit queues what its socket does not take; here the sender waits, the
  // drain being fast.
  while (send(answer->socket, answer->piece.data(), static_cast<size_t>(got), 0) < 0) {
    pollfd writable{answer->socket, POLLOUT, 0};
    poll(&writable, 1, -1);
  }
  read_next(answer);
}

void read_next(Answer* answer) {
  g_input_stream_read_async(answer->stream, answer->piece.data(), kPiece, G_PRIORITY_DEFAULT, nullptr, on_piece, answer);
}

struct Load {
  Clock::time_point started;
  double ms = -1;
};

void on_loaded(GObject* source, GAsyncResult* result, gpointer data) {
  auto* load = static_cast<Load*>(data);
  char* contents = nullptr;
  gsize size = 0;
  g_file_load_contents_finish(G_FILE(source), result, &contents, &size, nullptr, nullptr);
  g_free(contents);
  load->ms = std::chrono::duration<double, std::milli>(Clock::now() - load->started).count();
}

double timed_load(GFile* file) {
  Load load{Clock::now()};
  g_file_load_contents_async(file, nullptr, on_loaded, &load);
  while (load.ms < 0) g_main_context_iteration(nullptr, TRUE);
  return load.ms;
}

// Processor time of each thread of this process so far, in clock ticks, by
// "tid name".
std::map<std::string, long> thread_ticks() {
  std::map<std::string, long> ticks;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 0; i < 13 && rest >> field; ++i) {
      if (i == 11) utime = std::stol(field);
      if (i == 12) stime = std::stol(field);
    }
    ticks[task.path().filename().string() + " " + line.substr(open + 1, close - open - 1)] = utime + stime;
  }
  return ticks;
}

// Each thread's share of a core between two readings `seconds` apart, the
// threads that used at least 1%.
std::vector<std::pair<std::string, double>> shares(const std::map<std::string, long>& before,
                                                   const std::map<std::string, long>& after, double seconds) {
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::vector<std::pair<std::string, double>> used;
  for (const auto& [name, ticks] : after) {
    const auto was = before.find(name);
    const double share = static_cast<double>(ticks - (was == before.end() ? 0 : was->second)) / tick / seconds;
    if (share >= 0.01) used.emplace_back(name, share);
  }
  return used;
}

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Burns `share` of a core in periods of 2 ms until `stop`: nothing of GLib,
// no main loop, only the processor.
void burn(double share, const std::atomic<bool>& stop) {
  constexpr double kPeriodMs = 2.0;
  while (!stop) {
    const auto period_start = Clock::now();
    const double from = thread_cpu_ms();
    while (thread_cpu_ms() - from < share * kPeriodMs && !stop) {
    }
    std::this_thread::sleep_until(period_start + std::chrono::microseconds(static_cast<long>(kPeriodMs * 1000)));
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int reads = argc > 1 ? std::atoi(argv[1]) : 24;
  const std::size_t mib_each = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64;
  const int loads = argc > 3 ? std::atoi(argv[3]) : 15;

  char path[] = "/tmp/gio-load-XXXXXX";
  const int fd = mkstemp(path);
  const std::size_t kib = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 256;
  const std::string text(kib * 1024, 'x');
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return 1;
  close(fd);
  GFile* file = g_file_new_for_path(path);

  std::vector<double> idle;
  for (int i = 0; i < loads; ++i) idle.push_back(timed_load(file));

  // The web process's side: drains every socket as fast as it can.
  std::vector<std::array<int, 2>> pairs(kAnswersInFlight);
  for (auto& pair : pairs) socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair.data());
  std::atomic<bool> stop{false};
  std::thread drain([&] {
    std::vector<pollfd> polled;
    for (auto& pair : pairs) polled.push_back({pair[1], POLLIN, 0});
    std::array<char, kPiece> sink{};
    while (!stop) {
      if (poll(polled.data(), polled.size(), 50) <= 0) continue;
      for (auto& one : polled) {
        if (one.revents & POLLIN) (void)recv(one.fd, sink.data(), sink.size(), MSG_DONTWAIT);
      }
    }
  });

  Page page{static_cast<std::size_t>(reads) * (mib_each * 1024 * 1024 / kAnswerBytes), 0};
  std::vector<std::unique_ptr<Answer>> running;
  const tervalon::shell::AnswerTurns turns;
  for (auto& pair : pairs) {
    auto answer = std::make_unique<Answer>();
    answer->turns = &turns;
    answer->socket = pair[0];
    answer->page = &page;
    start(answer.get());
    read_next(answer.get());
    running.push_back(std::move(answer));
  }
  const auto left = [&] { return page.to_ask + page.under_way; };
  const auto started = Clock::now();
  const auto ticks_before = thread_ticks();
  std::vector<double> busy;
  for (int i = 0; i < loads && left() > 0; ++i) busy.push_back(timed_load(file));
  while (left() > 0) g_main_context_iteration(nullptr, TRUE);
  const double all_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  const auto used = shares(ticks_before, thread_ticks(), all_ms / 1000);
  stop = true;
  drain.join();

  // The control: the same processor use by threads that do nothing else.
  std::atomic<bool> stop_burning{false};
  std::vector<std::thread> stand_ins;
  double burnt_share = 0;
  for (const auto& [name, share] : used) {
    stand_ins.emplace_back(burn, std::min(share, 1.0), std::cref(stop_burning));
    burnt_share += std::min(share, 1.0);
  }
  // The loads last a fraction of a second; the shares are read over 3 s
  // around them, ticks being 10 ms.
  const auto burn_started = Clock::now();
  const auto burn_ticks_before = thread_ticks();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::vector<double> beside_stand_ins;
  for (int i = 0; i < loads; ++i) beside_stand_ins.push_back(timed_load(file));
  std::this_thread::sleep_until(burn_started + std::chrono::seconds(3));
  const double burn_s = std::chrono::duration<double>(Clock::now() - burn_started).count();
  const auto burn_used = shares(burn_ticks_before, thread_ticks(), burn_s);
  stop_burning = true;
  for (auto& stand_in : stand_ins) stand_in.join();

  // Idle again after the reads: the machine's own load moves between the two
  // halves, so idle is the median of the loads before and after.
  const double before_ms = median(idle);
  std::vector<double> after;
  for (int i = 0; i < loads; ++i) after.push_back(timed_load(file));
  idle.insert(idle.end(), after.begin(), after.end());
  const double idle_ms = median(idle);
  const double busy_ms = busy.empty() ? 0 : median(busy);
  std::printf(
      "GIO load of %zu KiB: idle median %.2f ms (%d loads before the reads: %.2f ms, %d after: %.2f ms); beside %d reads of %zu MiB handed on: median %.2f ms "
      "(%zu loads), %.2fx (goal at most 2x); the reads took %.1f s in all\n",
      kib, idle_ms, loads, before_ms, loads, median(after), reads, mib_each, busy_ms, busy.size(), busy_ms / idle_ms, all_ms / 1000);
  std::string used_text;
  for (const auto& [name, share] : used) used_text += " " + name + " " + std::to_string(static_cast<int>(share * 100)) + "%";
  std::string burn_text;
  for (const auto& [name, share] : burn_used) burn_text += " " + name + " " + std::to_string(static_cast<int>(share * 100)) + "%";
  const double stand_in_ms = median(beside_stand_ins);
  std::printf(
      "  threads of this process during the reads (share of a core):%s\n"
      "  control: the same loads beside %zu stand-in threads burning %.0f%% of a core in all, the main loop free: median %.2f ms, "
      "%.2fx idle (threads:%s)\n",
      used_text.c_str(), stand_ins.size(), burnt_share * 100, stand_in_ms, stand_in_ms / idle_ms, burn_text.c_str());
  g_object_unref(file);
  unlink(path);
  return 0;
}
