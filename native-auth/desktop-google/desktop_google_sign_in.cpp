/*
 * Runs the sign-in as one straight sequence in which each step feeds the next: the listener's port
 * completes the redirect address, the verifier yields the challenge, and the state sent out is the
 * one the callback has to bring back. The listener is bound before the browser opens, so that the
 * redirect finds it waiting. Every failed step returns at once with a sentence of its own or the
 * one its helper gave.
 */
#include "native-auth/desktop-google/desktop_google_sign_in.hpp"

#include <nlohmann/json.hpp>

#include "native-auth/desktop-google/form_encoding.hpp"
#include "native-auth/desktop-google/sign_in_guard.hpp"
#include "native-auth/desktop-google/token_exchange.hpp"

namespace tervalon::native_auth::desktop_google {
namespace {

SignInFailed failed(std::string message) { return SignInFailed{std::move(message)}; }

std::string authorization_url(const IdentityProvider& provider, const std::string& client_id,
                              const std::string& redirect_uri, const std::string& state, const std::string& nonce,
                              const std::string& challenge) {
  return provider.authorization_endpoint + "?" +
         form_urlencode({
             {"client_id", client_id},
             {"redirect_uri", redirect_uri},
             {"response_type", "code"},
             {"scope", "openid email profile"},
             {"state", state},
             {"nonce", nonce},
             {"code_challenge", challenge},
             {"code_challenge_method", "S256"},
             {"prompt", "select_account"},
         });
}

}  // namespace

IdentityProvider identity_provider_on_hosts(std::string_view authorization_host, std::string_view token_host,
                                            std::string desktop_config, std::string client_secret) {
  return {
      "https://" + std::string(authorization_host) + "/o/oauth2/v2/auth",
      "https://" + std::string(token_host) + "/token",
      std::move(desktop_config),
      std::move(client_secret),
  };
}

DesktopSignInResult desktop_google_sign_in(const IdentityProvider& provider, const SignInEnvironment& environment,
                                           const std::string& nonce) {
  // First taken, last released: everything below ends before the flag clears.
  const auto guard = SignInInProgressGuard::take();
  if (!guard) return failed("Google sign-in is already open");

  // With exceptions off, malformed JSON comes back as a discarded value instead of a throw, so it
  // ends as an ordinary failure.
  const auto config = nlohmann::json::parse(provider.desktop_config, nullptr, /*allow_exceptions=*/false);
  if (config.is_discarded()) return failed("Invalid desktop OAuth configuration");
  const auto client_id = config.find("clientId");  // end() for anything but an object
  // The type test also keeps the get<std::string>() calls below from throwing on a number or null.
  if (client_id == config.end() || !client_id->is_string()) return failed("Missing desktop Google client ID");

  auto listener = bind_loopback_listener();
  if (!listener) return failed("Google callback listener could not open");
  const auto port = listener_port(listener.value().get());
  if (!port) return failed("Google callback address failed");
  // Built once and used in both requests: OAuth requires the token request to repeat the redirect
  // address of the authorization request exactly.
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(port.value()) + "/oauth2callback";

  // A sign-in with guessable codes would be open to forgery: no random, no sign-in.
  const auto verifier = random_url_token(environment.random);
  if (!verifier) return failed("Secure random source failed");
  // A separate draw from the verifier: the state travels openly in the browser's URL, while the
  // verifier stays here until the token request and only its challenge is sent ahead.
  const auto state = random_url_token(environment.random);
  if (!state) return failed("Secure random source failed");

  const auto url = authorization_url(provider, client_id->get<std::string>(), redirect_uri, *state, nonce,
                                     code_challenge(*verifier));
  if (!environment.open_url(url)) return failed("Google authorization window could not open");

  // The listener moves into the wait, which has closed it by the time it returns, so no further
  // callback is accepted during the token exchange.
  auto outcome = wait_for_google_callback(std::move(listener).value(), *state, environment.callback);
  if (!outcome) return failed(outcome.error());
  // The callback is optional, and calling an empty std::function would throw. It runs for a code
  // and for a refusal alike, but not after a timeout.
  if (environment.focus_window) environment.focus_window();

  const auto* code = std::get_if<AuthorizationCode>(&outcome.value());
  // get_if gives null when the variant holds the refusal, which is reported as a cancellation and
  // not as a failure.
  if (code == nullptr) return SignInCancelled{};
  auto token = exchange_code_for_id_token({
      .endpoint = provider.token_endpoint,
      .client_id = client_id->get<std::string>(),
      .client_secret = provider.client_secret,
      .code = code->value,
      .code_verifier = *verifier,
      .redirect_uri = redirect_uri,
      .timeout = environment.token_timeout,
  });
  if (!token) return failed(token.error());
  return IdToken{std::move(token).value()};
}

}  // namespace tervalon::native_auth::desktop_google
