// Linked only into `tervalon-sign-in-e2e`: the sign-in talks to a loopback
// identity provider made by the test, as the desktop client the test names.
#include "src/startup/sign_in_test_hooks.hpp"

#include <cstdlib>

namespace tervalon {

void apply_sign_in_test_hooks(native_auth::desktop_google::IdentityProvider& provider) {
  if (const char* endpoint = std::getenv("TERVALON_TEST_GOOGLE_AUTHORIZATION_ENDPOINT")) {
    provider.authorization_endpoint = endpoint;
  }
  if (const char* endpoint = std::getenv("TERVALON_TEST_GOOGLE_TOKEN_ENDPOINT")) provider.token_endpoint = endpoint;
  if (const char* config = std::getenv("TERVALON_TEST_DESKTOP_SIGN_IN_CONFIG")) provider.desktop_config = config;
  if (const char* secret = std::getenv("TERVALON_TEST_DESKTOP_CLIENT_SECRET")) provider.client_secret = secret;
}

}  // namespace tervalon
