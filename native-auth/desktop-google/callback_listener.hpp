#pragma once
// The loopback end of the desktop sign-in: waits on the flow's listener for
// the browser's redirect, answers every connection it reads with a page, and
// ends with the code, the reader's refusal, or one of two error sentences.
// Malformed, forged and failed callbacks never end the wait.
#include <chrono>
#include <string>

#include "native-auth/desktop-google/callback_check.hpp"
#include "native-auth/desktop-google/loopback_socket.hpp"
#include "platform/result.hpp"

namespace tervalon::native_auth::desktop_google {

struct CallbackWaitTiming {
  std::chrono::milliseconds deadline{180'000};     // from the start of the wait
  std::chrono::milliseconds poll_interval{30};     // pause while nobody connects
  std::chrono::milliseconds connection_io{2'000};  // each read and the write of one connection
};

inline constexpr const char* kSignInTimedOut = "Google sign-in timed out. Please try again.";
inline constexpr const char* kCallbackListenerFailed = "Google callback listener failed";

// Owns `listener` from the call on and closes it before returning, on every
// path; connections still queued then are never answered. Blocks the calling
// thread for the whole wait.
Result<CallbackOutcome> wait_for_google_callback(UniqueFd listener, std::string expected_state,
                                                 const CallbackWaitTiming& timing = {});

}  // namespace tervalon::native_auth::desktop_google
