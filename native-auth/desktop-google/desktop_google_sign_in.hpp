#pragma once
// The desktop Google sign-in: the OAuth 2.0 authorization-code flow for
// installed applications with a loopback redirect and PKCE (S256). It opens
// the provider's authorization page in the browser, waits for the redirect on
// a listener of its own on 127.0.0.1, redeems the code at the token endpoint
// and gives back the identity token. One sign-in at a time per process.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "native-auth/desktop-google/callback_listener.hpp"
#include "native-auth/desktop-google/url_token.hpp"
#include "native-auth/desktop_sign_in.hpp"
#include "platform/result.hpp"

namespace tervalon::native_auth::desktop_google {

struct IdentityProvider {
  std::string authorization_endpoint;
  std::string token_endpoint;
  // JSON: "clientId" (the desktop client's ID) and "legacyClientIds"; parsed
  // at every sign-in.
  std::string desktop_config;
  // Sent only to the token endpoint; never logged or shown.
  std::string client_secret;
};

// The provider's endpoints on its hosts: https and the provider's fixed paths.
IdentityProvider identity_provider_on_hosts(std::string_view authorization_host, std::string_view token_host,
                                            std::string desktop_config, std::string client_secret);

// What a sign-in needs of the system; production binds the desktop's browser
// and the application's window, tests their own.
struct SignInEnvironment {
  std::function<Result<void>(const std::string& url)> open_url;
  std::function<void()> focus_window;
  RandomSource random = system_random;
  CallbackWaitTiming callback;
  std::chrono::milliseconds token_timeout{20'000};
};

// Runs one whole sign-in on the calling thread. `nonce` goes unchanged into
// the authorization request. The flag of the single sign-in is taken first
// and released last, after the listener has closed.
DesktopSignInResult desktop_google_sign_in(const IdentityProvider& provider, const SignInEnvironment& environment,
                                           const std::string& nonce);

}  // namespace tervalon::native_auth::desktop_google
