// The loopback listener on real sockets: what each request head gets, which
// connections end the wait, the time-out, peers that misbehave or hold on,
// and the size limit of a head.
#include "native-auth/desktop-google/callback_listener.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "native-auth/desktop-google/loopback_socket.hpp"
#include "native-auth/desktop-google/request_head.hpp"
#include "tests/desktop-google/expected_pages.hpp"
#include "tests/desktop-google/loopback_client.hpp"

namespace tervalon::native_auth::desktop_google {
namespace {

using namespace desktop_google_testing;
using namespace std::chrono_literals;

const std::string kState = "Xq3v_Tn0-8wRkLs2YpBz7HdJc4FmUe9AaGiOtNhWbVQ";

std::string swapped_case(std::string text) {
  for (auto& c : text) c = std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c);
  return text;
}

std::string valid_callback(std::string_view code = "4/0Ab-code") {
  return "GET /oauth2callback?state=" + kState + "&code=" + std::string(code) + "&scope=email HTTP/1.1\r\n" +
         "Host: 127.0.0.1\r\n\r\n";
}

// One wait on a real listener, run on its own thread like the flow's.
class ListenerTest : public ::testing::Test {
 protected:
  void start(CallbackWaitTiming timing = {.deadline = 60s, .request_head = 300ms}) {
    auto listener = bind_loopback_listener();
    ASSERT_TRUE(listener.ok());
    port_ = listener_port(listener.value().get()).value();
    wait_ = std::async(std::launch::async, [listener = std::move(listener).value(), timing]() mutable {
      return wait_for_google_callback(std::move(listener), kState, timing);
    });
  }
  bool still_waiting() { return wait_.wait_for(0s) == std::future_status::timeout; }
  Result<CallbackOutcome> outcome() { return wait_.get(); }

  std::uint16_t port_ = 0;
  std::future<Result<CallbackOutcome>> wait_;
};

std::string code_of(const Result<CallbackOutcome>& outcome) {
  if (!outcome) return "<error: " + outcome.error() + ">";
  if (const auto* code = std::get_if<AuthorizationCode>(&outcome.value())) return code->value;
  return "<cancelled>";
}

TEST_F(ListenerTest, AnswersEveryHeadThatDoesNotEndTheWaitAndGoesOn) {
  start();
  struct Case {
    std::string what, request, answer;
  };
  const std::string query = "/oauth2callback?state=" + kState + "&code=abc";
  const Case cases[] = {
      {"method in small letters", "get " + query + " HTTP/1.1\r\n\r\n", malformed_page()},
      {"another method", "POST " + query + " HTTP/1.1\r\n\r\n", malformed_page()},
      {"path without the question mark", "GET /oauth2callback HTTP/1.1\r\n\r\n", malformed_page()},
      {"path in capitals", "GET /OAUTH2CALLBACK?state=" + kState + "&code=abc HTTP/1.1\r\n\r\n", malformed_page()},
      {"another path", "GET /favicon.ico HTTP/1.1\r\n\r\n", malformed_page()},
      {"a space in the target", "GET " + query + " x HTTP/1.1\r\n\r\n", malformed_page()},
      {"two tokens", "GET " + query + "\r\n\r\n", malformed_page()},
      {"an empty head", "\r\n\r\n", malformed_page()},
      {"not HTTP at all", "\x16\x03\x01\x02\x01\x01\xfc\x03\x03\r\n\r\n", malformed_page()},
      {"wrong state", "GET /oauth2callback?state=forged&code=abc HTTP/1.1\r\n\r\n", refused_page()},
      {"state in other letter case", "GET /oauth2callback?state=" + swapped_case(kState) + "&code=abc HTTP/1.1\r\n\r\n",
       refused_page()},
      {"no state", "GET /oauth2callback?code=abc HTTP/1.1\r\n\r\n", refused_page()},
      {"state twice", "GET " + query + "&state=" + kState + " HTTP/1.1\r\n\r\n", refused_page()},
      {"provider error", "GET /oauth2callback?state=" + kState + "&error=server_error HTTP/1.1\r\n\r\n",
       refused_page()},
      {"empty code", "GET /oauth2callback?state=" + kState + "&code= HTTP/1.1\r\n\r\n", refused_page()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(send_and_read(port_, c.request), c.answer);
    EXPECT_TRUE(still_waiting());
  }
  // A connection that says nothing is answered once its head's time is up.
  auto silent = connect_loopback(port_);
  EXPECT_EQ(read_to_end(silent.get()), malformed_page());
  EXPECT_TRUE(still_waiting());

  EXPECT_EQ(send_and_read(port_, valid_callback()), code_page());
  EXPECT_EQ(code_of(outcome()), "4/0Ab-code");
}

TEST_F(ListenerTest, EndsWithTheCodeOrTheRefusalOfAValidCallback) {
  struct Case {
    std::string what, request, answer, outcome;
  };
  const std::string state = "state=" + kState;
  const Case cases[] = {
      {"code", valid_callback("abc"), code_page(), "abc"},
      {"refusal", "GET /oauth2callback?error=access_denied&" + state + " HTTP/1.1\r\n\r\n", cancel_page(),
       "<cancelled>"},
      {"any third token", "GET /oauth2callback?" + state + "&code=abc whatever\r\n\r\n", code_page(), "abc"},
      {"no-break spaces between tokens",
       "GET\xC2\xA0/oauth2callback?" + state + "&code=abc\xE3\x80\x80HTTP/1.1\r\n\r\n", code_page(), "abc"},
      {"ill-formed bytes in the target", "GET /oauth2callback?" + state + "&code=a\xFF\xE2\x82 HTTP/1.1\r\n\r\n",
       code_page(), "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"ill-formed bytes after the request line", valid_callback("abc") + "\xC0\xFF\r\n\r\n", code_page(), "abc"},
      {"no empty line: tested once the head's time is up", "GET /oauth2callback?" + state + "&code=abc HTTP/1.1\r\n",
       code_page(), "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    EXPECT_EQ(send_and_read(port_, c.request), c.answer);
    EXPECT_EQ(code_of(outcome()), c.outcome);
    EXPECT_EQ(send_and_read(port_, valid_callback()), "<refused>") << "the listener closes with the wait";
  }
}

// A valid request line, then a header that fills the head to `size` bytes
// with `end` as its last bytes.
std::string head_of(std::size_t size, std::string_view end = "") {
  std::string head = "GET /oauth2callback?state=" + kState + "&code=big HTTP/1.1\r\nX-Fill: ";
  head.append(size - head.size() - end.size(), 'f');
  return head + std::string(end);
}

TEST(RequestHead, PassesAtTheSizeLimitAndNotBeyond) {
  EXPECT_TRUE(callback_target(head_of(8192)));
  EXPECT_TRUE(callback_target(head_of(8192, "\r\n\r\n")));
  EXPECT_FALSE(callback_target(head_of(8193, "\r\n\r\n")));
  EXPECT_FALSE(callback_target(head_of(9215)));
}

// Whether the listener's side of every connection to `port` has read all
// that came in, as the kernel's table of loopback connections tells it. A
// test that must have the listener read a first part before the rest
// arrives waits for this rather than for a time a busy machine may exceed.
bool listener_has_read_everything(std::uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  bool seen = false;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    fields >> slot >> local >> remote >> state >> queues;
    const auto colon = local.find(':');
    if (colon == std::string::npos || std::stoul(local.substr(colon + 1), nullptr, 16) != port) continue;
    if (state != "01") continue;  // only established connections, not the listening socket
    seen = true;
    if (std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16) != 0) return false;
  }
  return seen;
}

TEST_F(ListenerTest, HeadsAtTheSizeLimitPassAndLargerOnesDoNot) {
  // A connection time-out long enough for the wait below on a loaded machine.
  start({.deadline = 60s, .request_head = 10s});
  // The empty line in time, but a body sent with it pushes the buffer past
  // the limit: the first part is read before the rest arrives.
  auto browser = connect_loopback(port_);
  send_text(browser.get(), head_of(8000));
  for (int i = 0; i < 1000 && !listener_has_read_everything(port_); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(listener_has_read_everything(port_)) << "the listener never read the first part";
  send_text(browser.get(), "\r\n\r\n" + std::string(500, 'b'));
  EXPECT_EQ(read_to_end(browser.get()), malformed_page());
  EXPECT_TRUE(still_waiting());

  // More than the limit and no empty line: reading stops at 8192 bytes, which pass.
  EXPECT_EQ(send_and_read(port_, head_of(8192 + 100)), code_page());
  EXPECT_EQ(code_of(outcome()), "big");
}

TEST_F(ListenerTest, PeersThatLeaveAtOnceDoNotDisturbTheWait) {
  start();
  // Connect and reset before a byte: the page goes to a dead socket.
  for (int i = 0; i < 20; ++i) close_with_reset(connect_loopback(port_));
  // Connect and close the writing side at once: the short 400 still comes.
  auto closed = connect_loopback(port_);
  ::shutdown(closed.get(), SHUT_WR);
  EXPECT_EQ(read_to_end(closed.get()), malformed_page());
  // Send the head, reset before reading the answer.
  for (int i = 0; i < 5; ++i) {
    auto hasty = connect_loopback(port_);
    send_text(hasty.get(), "GET /oauth2callback?state=forged&code=a HTTP/1.1\r\n\r\n");
    close_with_reset(std::move(hasty));
  }
  EXPECT_TRUE(still_waiting());
  EXPECT_EQ(send_and_read(port_, valid_callback()), code_page());
  EXPECT_EQ(code_of(outcome()), "4/0Ab-code");
}

TEST_F(ListenerTest, TheTimeOutEndsTheWaitAndClosesThePort) {
  start({.deadline = 300ms, .request_head = 300ms});
  const auto outcome = this->outcome();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "Google sign-in timed out. Please try again.");
  EXPECT_FALSE(connect_loopback(port_)) << "nothing listens on the port any more";
}

// A peer that sends a head one byte at a time, each 50 ms after the last,
// until the listener answers or closes the connection. `nullopt` when it was
// still being held after 20 seconds.
struct Trickled {
  std::optional<std::string> answer;
  std::chrono::steady_clock::duration held{};
};

// `start` is when the connection was asked for: the listener's head deadline
// runs from its accept, which may come before this function starts.
Trickled trickle(UniqueFd peer, std::chrono::steady_clock::time_point start) {
  const std::string head = "GET /" + std::string(8000, 'x') + " HTTP/1.1\r\n\r\n";
  for (std::size_t sent = 0; std::chrono::steady_clock::now() - start < 20s;) {
    if (sent < head.size()) send_text(peer.get(), std::string_view(head).substr(sent++, 1));
    pollfd ready{peer.get(), POLLIN, 0};
    if (::poll(&ready, 1, 50) > 0) return {read_to_end(peer.get()), std::chrono::steady_clock::now() - start};
  }
  return {std::nullopt, std::chrono::steady_clock::now() - start};
}

TEST_F(ListenerTest, ATricklingHeadIsCutAtItsDeadlineNotKeptAliveByEachByte) {
  start({.deadline = 60s, .request_head = 500ms});
  const auto asked = std::chrono::steady_clock::now();
  const auto trickled = trickle(connect_loopback(port_), asked);
  ASSERT_TRUE(trickled.answer) << "still held after 20 s";
  EXPECT_EQ(*trickled.answer, malformed_page()) << "what was read by then is tested as usual";
  EXPECT_GE(trickled.held, 500ms);
  EXPECT_TRUE(still_waiting());
  EXPECT_EQ(send_and_read(port_, valid_callback()), code_page());
  EXPECT_EQ(code_of(outcome()), "4/0Ab-code");
}

// Each head here has far longer than the test may take, so the callback is
// answered only if nothing ahead of it in the queue holds the listener.
TEST_F(ListenerTest, ACallbackIsAnsweredWhileATricklingConnectionIsStillHeld) {
  start({.deadline = 60s, .request_head = 30s});
  auto trickling = std::async(std::launch::async, trickle, connect_loopback(port_), std::chrono::steady_clock::now());
  EXPECT_EQ(send_and_read(port_, valid_callback()), code_page());
  EXPECT_EQ(code_of(outcome()), "4/0Ab-code");
  const auto trickled = trickling.get();
  ASSERT_TRUE(trickled.answer) << "still held after 20 s";
  EXPECT_EQ(*trickled.answer, "") << "closed unanswered when the wait ended";
}

TEST_F(ListenerTest, IdleConnectionsDoNotDelayACallback) {
  // Beyond the connections read side by side, the oldest are cut short:
  // they get the answer to what they sent, nothing.
  for (const std::size_t idle_count : {std::size_t{10}, kMaxOpenConnections + 8}) {
    SCOPED_TRACE(idle_count);
    start({.deadline = 60s, .request_head = 30s});
    std::vector<UniqueFd> idle;
    for (std::size_t i = 0; i < idle_count; ++i) idle.push_back(connect_loopback(port_));
    EXPECT_EQ(send_and_read(port_, valid_callback()), code_page());
    EXPECT_EQ(code_of(outcome()), "4/0Ab-code");
    const std::size_t cut = idle_count + 1 > kMaxOpenConnections ? idle_count + 1 - kMaxOpenConnections : 0;
    for (std::size_t i = 0; i < idle_count; ++i) {
      EXPECT_EQ(read_to_end(idle[i].get()), i < cut ? malformed_page() : "") << "idle connection " << i;
    }
  }
}

TEST_F(ListenerTest, TheDeadlineOfTheWaitHoldsWhileAHeadIsBeingRead) {
  start({.deadline = 500ms, .request_head = 30s});
  auto trickling = std::async(std::launch::async, trickle, connect_loopback(port_), std::chrono::steady_clock::now());
  const auto outcome = this->outcome();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "Google sign-in timed out. Please try again.");
  const auto trickled = trickling.get();
  ASSERT_TRUE(trickled.answer) << "the wait ended only once the peer gave up";
  EXPECT_EQ(*trickled.answer, "") << "closed unanswered";
  EXPECT_FALSE(connect_loopback(port_));
}

TEST(CallbackWait, AListenerThatCannotAcceptFailsTheWait) {
  // Bound but never listening: accept fails with EINVAL.
  UniqueFd unlistened(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  auto result = wait_for_google_callback(std::move(unlistened), "s", {.deadline = 5s});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Google callback listener failed");
}

TEST(LoopbackSocket, ListenerAndConnectionsAreNotInheritedByChildren) {
  auto listener = bind_loopback_listener();
  ASSERT_TRUE(listener.ok());
  EXPECT_NE(::fcntl(listener.value().get(), F_GETFD) & FD_CLOEXEC, 0);
  ASSERT_TRUE(set_nonblocking(listener.value().get(), true));
  auto browser = connect_loopback(listener_port(listener.value().get()).value());
  Accepted accepted;
  for (int i = 0; i < 200 && accepted.status != AcceptStatus::connection; ++i) {
    accepted = accept_connection(listener.value().get());
    if (accepted.status == AcceptStatus::none_waiting) std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(accepted.status, AcceptStatus::connection);
  EXPECT_NE(::fcntl(accepted.connection.get(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(::fcntl(accepted.connection.get(), F_GETFL) & O_NONBLOCK, 0) << "no read may hold the wait's thread";
  EXPECT_TRUE(is_loopback_peer(accepted.peer));
  EXPECT_EQ(accept_connection(listener.value().get()).status, AcceptStatus::none_waiting);
}

TEST(LoopbackSocket, OnlyTheFailuresOfOnePendingConnectionAreRetried) {
  for (int error :
       {EINTR, ECONNABORTED, EPROTO, ENETDOWN, ENOPROTOOPT, EHOSTDOWN, ENONET, EHOSTUNREACH, EOPNOTSUPP, ENETUNREACH}) {
    EXPECT_TRUE(is_transient_accept_error(error)) << error;
  }
  for (int error : {EBADF, EINVAL, ENOTSOCK, EMFILE, ENFILE, ENOBUFS, ENOMEM, EFAULT, EPERM}) {
    EXPECT_FALSE(is_transient_accept_error(error)) << error;
  }
}

TEST(LoopbackSocket, LoopbackPeersAre127Slash8AndIpv6LoopbackOnly) {
  const auto v4 = [](const char* text) {
    sockaddr_storage peer{};
    auto& address = reinterpret_cast<sockaddr_in&>(peer);
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, text, &address.sin_addr);
    return peer;
  };
  const auto v6 = [](const char* text) {
    sockaddr_storage peer{};
    auto& address = reinterpret_cast<sockaddr_in6&>(peer);
    address.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, text, &address.sin6_addr);
    return peer;
  };
  for (const char* text : {"127.0.0.1", "127.45.6.7", "127.255.255.255"})
    EXPECT_TRUE(is_loopback_peer(v4(text))) << text;
  for (const char* text : {"10.0.0.1", "128.0.0.1", "0.0.0.0", "192.168.1.127"}) {
    EXPECT_FALSE(is_loopback_peer(v4(text))) << text;
  }
  EXPECT_TRUE(is_loopback_peer(v6("::1")));
  for (const char* text : {"::ffff:127.0.0.1", "::", "fe80::1", "::2"})
    EXPECT_FALSE(is_loopback_peer(v6(text))) << text;
  sockaddr_storage local{};
  local.ss_family = AF_UNIX;
  EXPECT_FALSE(is_loopback_peer(local));
}

}  // namespace
}  // namespace tervalon::native_auth::desktop_google
