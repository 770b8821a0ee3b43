#include "src/commands/book_road.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include <glib.h>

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
Reply ask(int port, const std::string& request) {
  Reply reply;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return reply;
  timeval limit{.tv_sec = 20, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    for (std::size_t sent = 0; sent < request.size();) {
      const ssize_t count = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (count <= 0) break;
      sent += static_cast<std::size_t>(count);
    }
    std::string answer;
    char buffer[65536];
    for (ssize_t count; (count = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, count);
    const auto split = answer.find("\r\n\r\n");
    reply.head = answer.substr(0, split);
    if (split != std::string::npos) reply.body = answer.substr(split + 4);
    if (answer.size() > 12) reply.status = std::stoi(answer.substr(9, 3));
  }
  ::close(fd);
  return reply;
}

std::string post(const std::string& key, const std::string& body, std::string_view origin = kPage,
                 std::string method = "POST", std::optional<std::size_t> declared = std::nullopt) {
  std::string request = method + " /" + key + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!origin.empty()) request += "Origin: " + std::string(origin) + "\r\n";
  request += "Content-Type: text/plain\r\nContent-Length: " + std::to_string(declared.value_or(body.size())) + "\r\n\r\n";
  return request + body;
}

std::string ranges_body(const std::string& path, const std::string& ranges) {
  return R"({"path":")" + path + R"(","ranges":)" + ranges + "}";
}

class BookRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path books = app.folders().app_data / "books";
    fs::create_directories(books);
    std::string content;
    for (int i = 0; i < 1000; ++i) content.push_back(static_cast<char>(i % 251));
    std::ofstream(books / "a.pdf", std::ios::binary) << content;
    std::ofstream(fs::path(temp.path()) / "outside.pdf") << "private";
    fs::create_symlink(fs::path(temp.path()) / "outside.pdf", books / "link.pdf");
    g_main_context_push_thread_default(context);
    auto started = BookRoad::start(app.file_scope(), app.folders().app_data, {std::string(kPage), kKey}, queue,
                                   [this](std::string_view relative, std::span<const BookRange> ranges) {
                                     ++reads;
                                     return read_book_ranges(app.file_scope(), app.folders().app_data, relative,
                                                             ranges);
                                   });
    ASSERT_TRUE(started) << started.error();
    road = std::move(started).value();
    port = std::stoi(road->origin().substr(road->origin().rfind(':') + 1));
  }
  void TearDown() override {
    road.reset();
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  // Sends `request` from another thread while this one runs the road's main context.
  Reply send(const std::string& request) {
    auto answer = std::async(std::launch::async, [this, request] { return ask(port, request); });
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      g_main_context_iteration(context, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return answer.get();
  }

  test_support::TempFolder temp;
  testing::FakeApp app{fs::canonical(temp.path())};
  GMainContext* context = g_main_context_new();
  BookReadQueue queue;
  std::unique_ptr<BookRoad> road;
  int port = 0;
  std::atomic<int> reads{0};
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

}  // namespace
}  // namespace tervalon
