#include "native-auth/desktop-google/callback_listener.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <vector>

#include "native-auth/desktop-google/callback_page.hpp"
#include "native-auth/desktop-google/request_head.hpp"

namespace tervalon::native_auth::desktop_google {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kOk = "200 OK";
constexpr std::string_view kBadRequest = "400 Bad Request";
constexpr std::string_view kCodeReceived =
    "Google authorization received. Return to Tervalon to continue. You can close this tab.";
constexpr std::string_view kCancelled = "Sign-in cancelled. You can return to Tervalon.";
constexpr std::string_view kMalformed = "Invalid authorization callback.";
constexpr std::string_view kRefused =
    "Invalid authorization callback. Please continue in the original authorization window.";

// A connection whose head is still coming in.
struct OpenConnection {
  UniqueFd fd;
  std::string head;
  Clock::time_point head_deadline;
};

// Judges a head that has ended and answers it; the outcome only for a valid callback.
std::optional<CallbackOutcome> answer_head(int connection, std::string_view head, std::string_view expected_state) {
  const auto target = callback_target(head);
  if (!target) {
    write_callback_response(connection, kBadRequest, kMalformed);
    return std::nullopt;
  }
  auto outcome = check_authorization_callback(*target, expected_state);
  if (!outcome) {
    write_callback_response(connection, kBadRequest, kRefused);
  } else {
    write_callback_response(connection, kOk,
                            std::holds_alternative<AuthorizationCode>(*outcome) ? kCodeReceived : kCancelled);
  }
  return outcome;
}

int milliseconds_until(Clock::time_point now, Clock::time_point then) {
  // Rounded up: a wake-up just before `then` would only come round again.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(then - now).count();
  return static_cast<int>(std::clamp<decltype(wait)>(wait, 0, INT_MAX));
}

}  // namespace

Result<CallbackOutcome> wait_for_google_callback(UniqueFd listener, std::string expected_state,
                                                 const CallbackWaitTiming& timing) {
  if (!set_nonblocking(listener.get(), true)) return fail(kCallbackListenerFailed);
  const auto deadline = Clock::now() + timing.deadline;
  // Heads being read, oldest first. Each has its own deadline for the whole
  // head, so a peer that trickles bytes or sends none holds only itself.
  std::vector<OpenConnection> open;
  std::vector<pollfd> watched;

  // Ends the head of `connection` with what has been read of it; true when it
  // was a valid callback, which ends the wait with `outcome`.
  std::optional<CallbackOutcome> outcome;
  const auto end_head = [&](OpenConnection& connection) {
    outcome = answer_head(connection.fd.get(), connection.head, expected_state);
    connection.fd.reset();
    return outcome.has_value();
  };
  const auto succeed = [&] {
    // The answer is out and its connection closed; the listener goes next,
    // then the heads that were still coming in, unanswered.
    listener.reset();
    return std::move(*outcome);
  };

  for (;;) {
    // Also the sign-in's own limit while heads are being read: none outlives it.
    if (Clock::now() >= deadline) return fail(kSignInTimedOut);

    // A bounded round, so that a peer connecting without pause cannot keep
    // the loop from its deadline and from the heads already open.
    for (std::size_t round = 0; round < kMaxOpenConnections; ++round) {
      auto accepted = accept_connection(listener.get());
      if (accepted.status == AcceptStatus::none_waiting) break;
      if (accepted.status == AcceptStatus::retry) continue;
      if (accepted.status == AcceptStatus::failed) return fail(kCallbackListenerFailed);
      if (!is_loopback_peer(accepted.peer)) continue;
      if (open.size() == kMaxOpenConnections) {
        // The oldest is cut short with what it has sent so far, which may
        // well be a whole callback that arrived while the others piled in.
        (void)read_request_head(open.front().fd.get(), open.front().head);
        if (end_head(open.front())) return succeed();
        open.erase(open.begin());
      }
      open.push_back({std::move(accepted.connection), {}, Clock::now() + timing.request_head});
    }

    watched.assign(1, pollfd{listener.get(), POLLIN, 0});
    auto wake = deadline;
    for (const auto& connection : open) {
      watched.push_back({connection.fd.get(), POLLIN, 0});
      wake = std::min(wake, connection.head_deadline);
    }
    if (::poll(watched.data(), watched.size(), milliseconds_until(Clock::now(), wake)) < 0) {
      if (errno == EINTR) continue;
      return fail(kCallbackListenerFailed);
    }

    const auto now = Clock::now();
    for (std::size_t i = 0; i < open.size(); ++i) {
      auto& connection = open[i];
      const bool ended =
          watched[i + 1].revents != 0 && read_request_head(connection.fd.get(), connection.head) == HeadRead::ended;
      // A head whose time is up is tested as it stands, like one that ended.
      if ((ended || now >= connection.head_deadline) && end_head(connection)) return succeed();
    }
    std::erase_if(open, [](const OpenConnection& connection) { return !connection.fd; });
  }
}

}  // namespace tervalon::native_auth::desktop_google
