// The listener when accept() itself fails: linked with accept4 wrapped, so a
// test can make the next calls fail with the errors that one pending
// connection, a signal or the listener can cause.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <deque>
#include <future>
#include <mutex>

#include "native-auth/desktop-google/callback_listener.hpp"
#include "tests/desktop-google/expected_pages.hpp"
#include "tests/desktop-google/loopback_client.hpp"

namespace {

std::mutex script_mutex;
std::deque<int> scripted_errors;  // the errors of the next accept calls, in order

}  // namespace

extern "C" int __real_accept4(int fd, sockaddr* address, socklen_t* length, int flags);

extern "C" int __wrap_accept4(int fd, sockaddr* address, socklen_t* length, int flags) {
  {
    std::lock_guard lock(script_mutex);
    if (!scripted_errors.empty()) {
      errno = scripted_errors.front();
      scripted_errors.pop_front();
      return -1;
    }
  }
  return __real_accept4(fd, address, length, flags);
}

namespace tervalon::native_auth::desktop_google {
namespace {

using namespace desktop_google_testing;
using namespace std::chrono_literals;

const std::string kState = "accept-faults-state";

Result<CallbackOutcome> wait_after_errors(std::deque<int> errors, bool send_callback) {
  auto listener = bind_loopback_listener();
  EXPECT_TRUE(listener.ok());
  const auto port = listener_port(listener.value().get()).value();
  {
    std::lock_guard lock(script_mutex);
    scripted_errors = std::move(errors);
  }
  auto wait = std::async(std::launch::async, [listener = std::move(listener).value()]() mutable {
    return wait_for_google_callback(std::move(listener), kState, {.deadline = 20s});
  });
  if (send_callback) {
    EXPECT_EQ(send_and_read(port, "GET /oauth2callback?state=" + kState + "&code=after HTTP/1.1\r\n\r\n"), code_page());
  }
  return wait.get();
}

TEST(AcceptFaults, ThoseOfOnePendingConnectionOrASignalDoNotEndTheWait) {
  const auto outcome = wait_after_errors(
      {EINTR, ECONNABORTED, EPROTO, ENETDOWN, ENOPROTOOPT, EHOSTDOWN, ENONET, EHOSTUNREACH, EOPNOTSUPP, ENETUNREACH},
      /*send_callback=*/true);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(std::get<AuthorizationCode>(outcome.value()).value, "after");
}

TEST(AcceptFaults, ThoseOfTheListenerEndTheWait) {
  for (int error : {EBADF, EINVAL, EMFILE, ENFILE, ENOBUFS}) {
    SCOPED_TRACE(error);
    const auto outcome = wait_after_errors({error}, /*send_callback=*/false);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "Google callback listener failed");
  }
}

}  // namespace
}  // namespace tervalon::native_auth::desktop_google
