#include "native-auth/desktop-google/callback_listener.hpp"

#include <optional>
#include <thread>

#include "native-auth/desktop-google/callback_page.hpp"
#include "native-auth/desktop-google/request_head.hpp"

namespace tervalon::native_auth::desktop_google {
namespace {

constexpr std::string_view kOk = "200 OK";
constexpr std::string_view kBadRequest = "400 Bad Request";
constexpr std::string_view kCodeReceived =
    "Google authorization received. Return to Tervalon to continue. You can close this tab.";
constexpr std::string_view kCancelled = "Sign-in cancelled. You can return to Tervalon.";
constexpr std::string_view kMalformed = "Invalid authorization callback.";
constexpr std::string_view kRefused =
    "Invalid authorization callback. Please continue in the original authorization window.";

// Reads, judges and answers one connection; the outcome only for a valid callback.
std::optional<CallbackOutcome> answer_connection(int connection, std::string_view expected_state,
                                                 const CallbackWaitTiming& timing) {
  // A connection that cannot be made blocking could not be read with its
  // time-out: it is closed unanswered, like one from a foreign peer.
  if (!set_nonblocking(connection, false)) return std::nullopt;
  set_io_timeouts(connection, timing.connection_io);

  const auto target = callback_target(read_request_head(connection));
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

}  // namespace

Result<CallbackOutcome> wait_for_google_callback(UniqueFd listener, std::string expected_state,
                                                 const CallbackWaitTiming& timing) {
  if (!set_nonblocking(listener.get(), true)) return fail(kCallbackListenerFailed);
  const auto deadline = std::chrono::steady_clock::now() + timing.deadline;
  for (;;) {
    // Tested only before an accept: a connection being handled is never cut short.
    if (std::chrono::steady_clock::now() >= deadline) return fail(kSignInTimedOut);
    auto accepted = accept_connection(listener.get());
    switch (accepted.status) {
      case AcceptStatus::none_waiting:
        std::this_thread::sleep_for(timing.poll_interval);
        continue;
      case AcceptStatus::retry:
        continue;
      case AcceptStatus::failed:
        return fail(kCallbackListenerFailed);
      case AcceptStatus::connection:
        break;
    }
    if (!is_loopback_peer(accepted.peer)) continue;
    if (auto outcome = answer_connection(accepted.connection.get(), expected_state, timing)) {
      // The answer is out; the connection closes first, then the listener.
      accepted.connection.reset();
      listener.reset();
      return std::move(*outcome);
    }
  }
}

}  // namespace tervalon::native_auth::desktop_google
