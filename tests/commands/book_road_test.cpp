#include "src/commands/book_road.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <utility>
#include <thread>

#include <glib.h>

#include "platform/files/unique_fd.hpp"
#include "src/commands/book_read_queue.hpp"
#include "tests/shell-fakes/fake_app.hpp"

namespace tervalon {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPage = "tervalon://localhost";
const std::string kKey(64, 'k');

struct Reply {
  int status = 0;
  std::string head;
  std::string body;
};

// One request over a fresh loopback connection, as WebKit's network process
// would send it; every wait bounded.
// A loopback connection to `port`, every wait on it bounded; -1 when none
// could be made. A small receive buffer keeps what the host sends to a
// reader that does not read in the host.
// `made`: a socket made beforehand, for a client that shares the host's
// descriptors (this test) where the page's has its own (WebKit's).
int open_connection(int port, int receive_buffer = 0, int made = -1) {
  const int fd = made >= 0 ? made : ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval limit{.tv_sec = 20, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, std::string_view bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) return false;
    sent += static_cast<std::size_t>(count);
  }
  return true;
}

// True once the host has closed `fd`'s connection; takes whatever came
// before, into `taken` if given.
bool closed_by_host(int fd, std::string* taken = nullptr) {
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (count > 0 && taken != nullptr) taken->append(buffer, static_cast<std::size_t>(count));
    if (count > 0) continue;
    return count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  }
}

bool whole_answer(const std::string& answer) {
  const auto split = answer.find("\r\n\r\n");
  if (split == std::string::npos) return false;
  const auto length = answer.find("\r\nContent-Length: ");
  if (length == std::string::npos || length > split) return false;
  return answer.size() - (split + 4) >= std::stoull(answer.substr(length + 18));
}

Reply ask(int port, const std::string& request, int made = -1) {
  Reply reply;
  const int fd = open_connection(port, 0, made);
  if (fd < 0) {
    reply.head = std::string("no connection: ") + std::strerror(errno);
    return reply;
  }
  if (send_all(fd, request)) {
    std::string answer;
    char buffer[65536];
    // Up to the end of the answer's declared body, as a client that keeps the
    // connection reads it, or to the host's close.
    for (ssize_t count; !whole_answer(answer) && (count = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
      answer.append(buffer, count);
    }
    const auto split = answer.find("\r\n\r\n");
    reply.head = answer.substr(0, split);
    if (split != std::string::npos) reply.body = answer.substr(split + 4);
    if (answer.size() > 12) reply.status = std::stoi(answer.substr(9, 3));
  }
  ::close(fd);
  return reply;
}

// Another process of this machine that opens `count` connections to the
// road, sends half a request line on each and holds them until it is let go.
// With `wait_for_close`, it then waits that long for the host to close them,
// and reports how many it did. A child of a process with threads: it calls
// only what is safe after fork.
class Flood {
 public:
  Flood(int port, int count, int wait_for_close_ms = 0) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(report[0]);
      rlimit limit{};
      ::getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
      ::setrlimit(RLIMIT_NOFILE, &limit);
      static int fds[4096];
      int opened = 0;
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      timeval connect_limit{.tv_sec = 5, .tv_usec = 0};
      static constexpr char kHalf[] = "POST /aaaaaaaa";
      for (int i = 0; i < count && i < 4096; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) break;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &connect_limit, sizeof connect_limit);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
          ::close(fd);
          continue;
        }
        ::send(fd, kHalf, sizeof kHalf - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        fds[opened++] = fd;
      }
      int closed = 0;
      for (int i = 0; i < opened && wait_for_close_ms > 0; ++i) {
        pollfd ready{.fd = fds[i], .events = POLLIN, .revents = 0};
        char byte;
        if (::poll(&ready, 1, wait_for_close_ms) == 1 && ::recv(fds[i], &byte, 1, MSG_DONTWAIT) <= 0) ++closed;
      }
      const int counts[2] = {opened, closed};
      ::write(report[1], counts, sizeof counts);
      ::pause();
      ::_exit(0);
    }
    ::close(report[1]);
    report_ = files::UniqueFd(report[0]);
  }
  ~Flood() { let_go(); }

  // The counts once the child reported them: connections opened, and closed by the host.
  std::optional<std::pair<int, int>> report() {
    pollfd ready{.fd = report_.get(), .events = POLLIN, .revents = 0};
    if (::poll(&ready, 1, 0) != 1) return std::nullopt;
    int counts[2] = {0, 0};
    if (::read(report_.get(), counts, sizeof counts) != sizeof counts) return std::pair{-1, -1};
    return std::pair{counts[0], counts[1]};
  }

  // Ends the child, and with it every connection it holds (a later child
  // holds this one's pipes too, so it is not waited for to see their end).
  void let_go() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  files::UniqueFd report_;
};

std::string ranges_body(const std::string& path, const std::string& ranges) {
  return R"({"path":")" + path + R"(","ranges":)" + ranges + "}";
}

class BookRoadTest : public ::testing::Test {
 protected:
  static void count_fault(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
    ++*static_cast<std::atomic<int>*>(data);
    ADD_FAILURE() << message;
  }

  void SetUp() override {
    for (const char* domain : {"libsoup", "GLib", "GLib-GIO", "GLib-GObject"}) {
      log_handlers.emplace_back(domain,
                                g_log_set_handler(domain,
                                                  static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL |
                                                                              G_LOG_LEVEL_WARNING),
                                                  count_fault, &faults));
    }
    const fs::path books = app.folders().app_data / "books";
    fs::create_directories(books);
    std::string content;
    for (int i = 0; i < 1000; ++i) content.push_back(static_cast<char>(i % 251));
    std::ofstream(books / "a.pdf", std::ios::binary) << content;
    std::ofstream(fs::path(temp.path()) / "outside.pdf") << "private";
    fs::create_symlink(fs::path(temp.path()) / "outside.pdf", books / "link.pdf");
    g_main_context_push_thread_default(context);
    start_road({});
  }

  void start_road(BookRoad::Options options) {
    road.reset();
    options.page_origin = kPage;
    options.key = kKey;
    auto started = BookRoad::start(app.file_scope(), app.folders().app_data, std::move(options), queue,
                                   [this](std::string_view relative, std::span<const BookRange> ranges) {
                                     reads_may_go.wait();
                                     ++reads;
                                     return read_book_ranges(app.file_scope(), app.folders().app_data, relative,
                                                             ranges);
                                   });
    ASSERT_TRUE(started) << started.error();
    road = std::move(started).value();
    port = std::stoi(road->origin().substr(road->origin().rfind(':') + 1));
  }

  void TearDown() override {
    // Every answer under way handed over, so none is left to a context that goes.
    run_until(
        [&] {
          const BookReadQueue::Load load = queue.load();
          return load.running == 0 && load.waiting == 0;
        },
        std::chrono::seconds(10));
    while (g_main_context_iteration(context, FALSE)) {
    }
    road.reset();
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    for (const auto& [domain, handler] : log_handlers) g_log_remove_handler(domain, handler);
  }

  // A request as WebKit's network process sends it to the road; `host`
  // empty sends none, `headers` adds lines of its own.
  std::string post(const std::string& key, const std::string& body, std::string_view origin = kPage,
                   std::string method = "POST", std::optional<std::size_t> declared = std::nullopt,
                   std::optional<std::string> host = std::nullopt, const std::string& headers = "") const {
    std::string request = method + " /" + key + " HTTP/1.1\r\nConnection: close\r\n";
    const std::string named = host.value_or("127.0.0.1:" + std::to_string(port));
    if (!named.empty()) request += "Host: " + named + "\r\n";
    if (!origin.empty()) request += "Origin: " + std::string(origin) + "\r\n";
    request += headers + "Content-Type: text/plain\r\nContent-Length: " +
               std::to_string(declared.value_or(body.size())) + "\r\n\r\n";
    return request + body;
  }

  // Runs the road's main context until `done`, for at most `bound`.
  bool run_until(const std::function<bool()>& done, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      g_main_context_iteration(context, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Sends `request` from another thread while this one runs the road's main context.
  Reply send(const std::string& request, int made = -1) {
    auto answer = std::async(std::launch::async, [this, request, made] { return ask(port, request, made); });
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      g_main_context_iteration(context, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return answer.get();
  }

  test_support::TempFolder temp;
  testing::FakeApp app{fs::canonical(temp.path())};
  // Let go after the queue, whose reads still under way hand their answers to it.
  std::unique_ptr<GMainContext, decltype(&g_main_context_unref)> owned_context{g_main_context_new(),
                                                                               g_main_context_unref};
  GMainContext* context = owned_context.get();
  BookReadQueue queue;
  std::unique_ptr<BookRoad> road;
  int port = 0;
  std::atomic<int> reads{0};
  // What the road's reads wait for, as a slow disk would keep them.
  std::shared_future<void> reads_may_go = [] {
    std::promise<void> now;
    now.set_value();
    return now.get_future().share();
  }();
  std::atomic<int> faults{0};
  std::vector<std::pair<const char*, guint>> log_handlers;
};

TEST_F(BookRoadTest, AnswersTheRangesOfALibraryBookFileToThePageOfThisRunOnLoopback) {
  EXPECT_EQ(road->origin().rfind("http://127.0.0.1:", 0), 0u);
  const Reply reply = send(post(kKey, ranges_body("books/a.pdf", "[[0,3],[997,3],[10,0]]")));
  ASSERT_EQ(reply.status, 200) << reply.head << reply.body;
  EXPECT_EQ(reply.body, (std::string{0, 1, 2, static_cast<char>(997 % 251), static_cast<char>(998 % 251),
                                     static_cast<char>(999 % 251)}));
  EXPECT_NE(reply.head.find("Access-Control-Allow-Origin: tervalon://localhost"), std::string::npos) << reply.head;
  EXPECT_EQ(reads, 1);
  // One range up to a length, as a whole file is read in pieces: fewer bytes at the end, none past it.
  for (const auto& [offset, length, got] : {std::tuple{990, 100, 10}, std::tuple{1000, 10, 0}, std::tuple{5000, 10, 0}}) {
    const Reply up_to = send(post(kKey, R"({"path":"books/a.pdf","offset":)" + std::to_string(offset) +
                                            R"(,"length":)" + std::to_string(length) + "}"));
    EXPECT_EQ(up_to.status, 200) << offset;
    EXPECT_EQ(up_to.body.size(), static_cast<std::size_t>(got)) << offset;
  }
}

// Each refused before a byte of a book is read, and no refusal names another origin.
TEST_F(BookRoadTest, RefusesEveryOtherAskerPathAndRangeUnread) {
  const std::string a = ranges_body("books/a.pdf", "[[0,10]]");
  // A million ranges make a body of 6 MB: refused on its declared length, the
  // connection closed before any of it is read (the test sends none of it, so
  // the answer cannot hang on a body the server refused to read).
  const std::size_t million = ranges_body("books/a.pdf", "[]").size() + 6 * 1'000'000;
  std::string too_many = "[";
  for (int i = 0; i < 4097; ++i) too_many += (i > 0 ? ",[0,1]" : "[0,1]");
  too_many += "]";
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"another origin", post(kKey, a, "http://example.com"), 403},
      {"an origin that begins like the page's", post(kKey, a, "tervalon://localhost.example.com"), 403},
      {"no origin", post(kKey, a, ""), 403},
      {"two origins, the page's first", post(kKey, a, kPage, "POST", {}, {}, "Origin: http://example.com\r\n"), 403},
      {"two origins, the page's last", post(kKey, a, "http://example.com", "POST", {}, {}, "Origin: tervalon://localhost\r\n"), 403},
      {"the page's origin twice", post(kKey, a, kPage, "POST", {}, {}, "Origin: tervalon://localhost\r\n"), 403},
      {"a name rebound to loopback", post(kKey, a, kPage, "POST", {}, "example.com:" + std::to_string(port)), 403},
      {"the road's address on another port", post(kKey, a, kPage, "POST", {}, "127.0.0.1:1"), 403},
      {"the road's address without its port", post(kKey, a, kPage, "POST", {}, "127.0.0.1"), 403},
      {"localhost for the road's address", post(kKey, a, kPage, "POST", {}, "localhost:" + std::to_string(port)), 403},
      {"two Hosts", post(kKey, a, kPage, "POST", {}, {}, "Host: example.com\r\n"), 403},
      {"no Host", post(kKey, a, kPage, "POST", {}, ""), 400},
      {"a wrong key", post(std::string(64, 'x'), a), 403},
      {"a key one character short", post(kKey.substr(1), a), 403},
      {"no key", post("", a), 403},
      {"a read of the key's path by GET", post(kKey, "", kPage, "GET"), 405},
      {"a preflight", post(kKey, "", kPage, "OPTIONS"), 405},
      {"a path outside the library", post(kKey, ranges_body("../outside.pdf", "[[0,1]]")), 404},
      {"an absolute path", post(kKey, ranges_body(fs::path(temp.path()) / "outside.pdf", "[[0,1]]")), 404},
      {"a path that climbs out of books", post(kKey, ranges_body("books/../../outside.pdf", "[[0,1]]")), 404},
      {"a link in books to a file outside", post(kKey, ranges_body("books/link.pdf", "[[0,1]]")), 404},
      {"the books folder itself", post(kKey, ranges_body("books", "[[0,1]]")), 404},
      {"a file that is not there", post(kKey, ranges_body("books/none.pdf", "[[0,1]]")), 404},
      {"a range past the file's end", post(kKey, ranges_body("books/a.pdf", "[[0,10],[995,6]]")), 416},
      {"a range that starts past the end", post(kKey, ranges_body("books/a.pdf", "[[5000,0]]")), 416},
      {"a range whose end wraps around", post(kKey, ranges_body("books/a.pdf", "[[18446744073709551615,2]]")), 416},
      {"more than 4 MiB", post(kKey, ranges_body("books/a.pdf", "[[0,4194304],[0,1]]")), 400},
      {"more than 4 MiB in one range up to a length", post(kKey, R"({"path":"books/a.pdf","offset":0,"length":4194305})"), 400},
      {"4,097 ranges", post(kKey, ranges_body("books/a.pdf", too_many)), 400},
      {"a million ranges", post(kKey, "", kPage, "POST", million), 413},
      {"a body past its bound from another origin", post(kKey, "", "http://example.com", "POST", million), 403},
      {"a body that is no JSON", post(kKey, "not json"), 400},
  };
  for (const Case& c : cases) {
    const Reply reply = send(c.request);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.head << "\n" << reply.body.substr(0, 200);
    EXPECT_EQ(reply.head.find("example.com"), std::string::npos) << c.name;
  }
  EXPECT_EQ(reads, 0);
}

// Another process floods the road with connections that never finish a
// request, in a host with few descriptors: the page's reads go on during the
// flood, the road outlives running out of descriptors, and serves again as
// soon as they return.
TEST_F(BookRoadTest, OutlivesAFloodOfHalfRequestsAndRunningOutOfDescriptors) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit low = before;
  low.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  struct Restore {
    rlimit limit;
    ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
  } restore{before};
  BookRoad::Options options;
  options.connections.proof_time = std::chrono::seconds(2);
  start_road(options);
  const std::string read = post(kKey, ranges_body("books/a.pdf", "[[0,3]]"));

  Flood flood(port, 1500);
  std::optional<std::pair<int, int>> flooded;
  ASSERT_TRUE(run_until([&] { return (flooded = flood.report()).has_value(); }, std::chrono::seconds(120)))
      << "the flood's connections made";
  EXPECT_GT(flooded->first, 256) << "the flood opened more connections than the host has descriptors";
  // The flood holds its connections: the page's reads go on.
  for (int i = 0; i < 3; ++i) {
    const Reply reply = send(read);
    EXPECT_EQ(reply.status, 200) << "a read during the flood: " << reply.head;
    EXPECT_EQ(reply.body, (std::string{0, 1, 2}));
  }

  // Everything else of the host takes every descriptor left; the road's
  // newcomers are closed, not left hanging, and the road goes on listening.
  Flood starved_flood(port, 100, 15'000);
  std::vector<files::UniqueFd> taken;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.emplace_back(fd);
  ASSERT_EQ(errno, EMFILE);
  std::optional<std::pair<int, int>> starved;
  ASSERT_TRUE(run_until([&] { return (starved = starved_flood.report()).has_value(); }, std::chrono::seconds(60)))
      << "the flood while out of descriptors";
  EXPECT_EQ(starved->second, starved->first) << "connections closed by the host while it was out of descriptors";

  taken.clear();
  flood.let_go();
  starved_flood.let_go();
  const auto back = std::chrono::steady_clock::now();
  const Reply reply = send(read);
  EXPECT_EQ(reply.status, 200) << "a read once descriptors returned: " << reply.head;
  EXPECT_EQ(reply.body, (std::string{0, 1, 2}));
  EXPECT_LT(std::chrono::steady_clock::now() - back, std::chrono::seconds(5));
}

// A flood that reaches the process's limit before the road's own cap on
// connections without the key: the page's reads, each a connection and a
// file, still find descriptors free.
TEST_F(BookRoadTest, LeavesThePagesReadsRoomWhenAFloodRunsTheHostOutOfDescriptors) {
  // Counted without opening anything: listing /proc/self/fd needs a
  // descriptor of its own, and there is none once the flood has them all.
  const auto open_descriptors = [] {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t last = std::min<rlim_t>(limit.rlim_cur, 1 << 20);
    rlim_t open = 0;
    for (rlim_t fd = 0; fd < last; ++fd) open += ::fcntl(static_cast<int>(fd), F_GETFD) != -1 ? 1 : 0;
    return open;
  };
  BookRoad::Options options;
  options.connections.max_unproven = 256;
  options.connections.proof_time = std::chrono::seconds(60);
  start_road(options);
  std::vector<int> sockets;
  for (int i = 0; i < 5; ++i) sockets.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit low = before;
  low.rlim_cur = open_descriptors() + 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  struct Restore {
    rlimit limit;
    ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
  } restore{before};

  Flood flood(port, 400);
  ASSERT_TRUE(run_until([&] { return flood.report().has_value(); }, std::chrono::seconds(60))) << "the flood's connections made";
  rlim_t most = 0;
  EXPECT_TRUE(run_until([&] { return (most = std::max(most, open_descriptors())) >= low.rlim_cur - 2; },
                        std::chrono::seconds(10)))
      << "the flood took the host's descriptors: at most " << most << " of " << low.rlim_cur;
  const std::string read = post(kKey, ranges_body("books/a.pdf", "[[0,3]]"));
  for (const int made : sockets) {
    const Reply reply = send(read, made);
    EXPECT_EQ(reply.status, 200) << "a read while the flood holds the host at its limit: " << reply.head << reply.body;
  }
}

TEST_F(BookRoadTest, ClosesAConnectionThatSendsNoWholeRequestInTime) {
  BookRoad::Options options;
  options.connections.proof_time = std::chrono::milliseconds(200);
  start_road(options);
  const files::UniqueFd silent(open_connection(port));
  const files::UniqueFd half(open_connection(port));
  ASSERT_TRUE(silent && half);
  ASSERT_TRUE(send_all(half.get(), post(kKey, ranges_body("books/a.pdf", "[[0,3]]")).substr(0, 30)));
  EXPECT_TRUE(run_until([&] { return closed_by_host(silent.get()) && closed_by_host(half.get()); },
                        std::chrono::seconds(10)))
      << "the host closed the connections";
  // A keyed request whose read outlasts the deadline is answered all the same.
  struct Disk {
    std::promise<void> done;
    bool free = false;
    void go() {
      if (!std::exchange(free, true)) done.set_value();
    }
    ~Disk() { go(); }
  } disk;
  reads_may_go = disk.done.get_future().share();
  const files::UniqueFd keyed(open_connection(port));
  ASSERT_TRUE(send_all(keyed.get(), post(kKey, ranges_body("books/a.pdf", "[[0,3]]"))));
  const files::UniqueFd later(open_connection(port));
  EXPECT_TRUE(run_until([&] { return closed_by_host(later.get()); }, std::chrono::seconds(10)))
      << "a silent connection accepted after the keyed one closed at its deadline";
  std::string answer;
  EXPECT_FALSE(closed_by_host(keyed.get(), &answer));
  disk.go();
  EXPECT_TRUE(run_until([&] { return closed_by_host(keyed.get(), &answer); }, std::chrono::seconds(10)))
      << "the keyed request answered";
  EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK") << answer;
}

// WebKit asks to keep each connection and closes it after one answer: the
// host lets go of every connection whose peer closed, answered or refused, so
// that a long session of reads holds no more descriptors than it began with.
TEST_F(BookRoadTest, LetsGoOfEveryConnectionItsPeerClosed) {
  const auto open_descriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  const auto kept = [](std::string request) {
    return request.replace(request.find("Connection: close"), 17, "Connection: keep-alive");
  };
  const std::string read = post(kKey, ranges_body("books/a.pdf", "[[0,3]]"));
  const struct {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      {"a read, kept", kept(read), 200},
      {"a read, closed", read, 200},
      {"a file that is not there, kept", kept(post(kKey, ranges_body("books/none.pdf", "[[0,1]]"))), 404},
      {"a range past the end, kept", kept(post(kKey, ranges_body("books/a.pdf", "[[995,6]]"))), 416},
      {"another origin, kept", kept(post(kKey, ranges_body("books/a.pdf", "[[0,1]]"), "http://example.com")), 403},
  };
  const auto before = open_descriptors();
  for (int round = 0; round < 20; ++round) {
    for (const auto& c : cases) {
      const Reply reply = send(c.request);
      ASSERT_EQ(reply.status, c.status) << c.name << ": " << reply.head;
      EXPECT_NE(reply.head.find("\r\nConnection: close"), std::string::npos) << c.name << ": " << reply.head;
    }
    // Peers that go before a whole request.
    ::close(open_connection(port));
    const files::UniqueFd half(open_connection(port));
    send_all(half.get(), read.substr(0, 30));
  }
  EXPECT_TRUE(run_until([&] { return open_descriptors() <= before; }, std::chrono::seconds(10)))
      << open_descriptors() - before << " descriptors more than before 140 connections came and went";
}

// Readers that ask and never read their answers: the host holds no more than
// its bound of answers not yet sent, closing the slowest readers, and the
// page's reads go on.
TEST_F(BookRoadTest, HoldsAnswersNotYetReadWithinItsBound) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  const fs::path big = app.folders().app_data / "books" / "big.pdf";
  std::ofstream(big, std::ios::binary).close();
  fs::resize_file(big, 64 * kMiB);
  BookRoad::Options options;
  options.max_unsent = 8 * kMiB;
  start_road(options);
  const std::string four_mib = post(kKey, ranges_body("books/big.pdf", "[[0,4194304]]"));
  std::vector<files::UniqueFd> stuck;
  for (int i = 0; i < 12; ++i) {
    stuck.emplace_back(open_connection(port, 4096));
    ASSERT_TRUE(stuck.back() && send_all(stuck.back().get(), four_mib));
  }
  std::uint64_t most = 0;
  int closed = 0;
  EXPECT_TRUE(run_until(
      [&] {
        most = std::max(most, road->unsent_bytes());
        closed = static_cast<int>(std::count_if(stuck.begin(), stuck.end(),
                                                [](const files::UniqueFd& fd) { return closed_by_host(fd.get()); }));
        return reads == 12 && closed >= 9;
      },
      std::chrono::seconds(30)))
      << reads << " reads, " << closed << " closed";
  EXPECT_LE(most, 8 * kMiB);
  const Reply reply = send(post(kKey, ranges_body("books/a.pdf", "[[0,3]]")));
  EXPECT_EQ(reply.status, 200) << "a read beside readers that do not read: " << reply.head;
  stuck.clear();
  EXPECT_TRUE(run_until([&] { return road->unsent_bytes() == 0; }, std::chrono::seconds(10)))
      << road->unsent_bytes() << " bytes held once the readers went";
}

}  // namespace
}  // namespace tervalon
