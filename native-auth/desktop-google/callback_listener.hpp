#pragma once
// The loopback end of the desktop sign-in: waits on the flow's listener for
// the browser's redirect, answers every connection it reads with a page, and
// ends with the code, the reader's refusal, or one of two error sentences.
// Malformed, forged and failed callbacks never end the wait.
#include <chrono>
#include <cstddef>
#include <string>

#include "native-auth/desktop-google/callback_check.hpp"
#include "native-auth/desktop-google/loopback_socket.hpp"
#include "platform/result.hpp"

namespace tervalon::native_auth::desktop_google {

struct CallbackWaitTiming {
  std::chrono::milliseconds deadline{180'000};    // the whole wait, from its start
  std::chrono::milliseconds request_head{2'000};  // one connection's whole head, from its accept
};

// Connections read side by side. A further one cuts the oldest short, so a
// local flood can neither exhaust the process's descriptors nor keep the
// browser's connection from being read.
inline constexpr std::size_t kMaxOpenConnections = 32;

inline constexpr const char* kSignInTimedOut = "Google sign-in timed out. Please try again.";
inline constexpr const char* kCallbackListenerFailed = "Google callback listener failed";

// Owns `listener` from the call on and closes it before returning, on every
// path; connections still queued or still sending their heads then are never
// answered. Blocks the calling thread for the whole wait, on which it reads
// the heads of all its connections side by side.
Result<CallbackOutcome> wait_for_google_callback(UniqueFd listener, std::string expected_state,
                                                 const CallbackWaitTiming& timing = {});

}  // namespace tervalon::native_auth::desktop_google
