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
#include <memory>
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
  std::vector<double> busy;
  for (int i = 0; i < loads && left() > 0; ++i) busy.push_back(timed_load(file));
  while (left() > 0) g_main_context_iteration(nullptr, TRUE);
  const double all_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  stop = true;
  drain.join();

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
  g_object_unref(file);
  unlink(path);
  return 0;
}
