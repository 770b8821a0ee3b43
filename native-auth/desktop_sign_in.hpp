#pragma once
// The seam between the `google_sign_in` command and the desktop Google
// sign-in that it runs: the command checks its arguments, hands one call of a
// `DesktopSignIn` to the runtime's blocking pool, and answers the page with
// what that call returns.
#include <functional>
#include <string>
#include <variant>

#include "platform/shell/app_handle.hpp"

namespace tervalon::native_auth {

// The identity token that the provider issued (1 to 20000 bytes); the page
// receives it as {"idToken": <token>}.
struct IdToken {
  std::string token;
};

// The reader refused access at the provider; the page receives
// {"cancelled": true}, a success rather than an error.
struct SignInCancelled {};

// The flow ended without a credential; `message` is one of its fixed English
// sentences (for example "Google sign-in is already open") and reaches the
// page unchanged as the call's rejection.
struct SignInFailed {
  std::string message;
};

using DesktopSignInResult = std::variant<IdToken, SignInCancelled, SignInFailed>;

// Runs one whole desktop sign-in on the calling thread (a blocking-pool
// thread, held for as long as the flow waits for the reader and the token
// exchange). `nonce` goes unchanged into the authorization request. It may
// throw: the command then answers "Google authorization failed".
using DesktopSignIn = std::function<DesktopSignInResult(const shell::AppHandle&, const std::string& nonce)>;

}  // namespace tervalon::native_auth
