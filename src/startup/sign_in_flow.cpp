#include "src/startup/sign_in_flow.hpp"

#include <string>

#include "configuration/build_settings.hpp"
#include "native-auth/desktop-google/system_sign_in.hpp"
#include "src/startup/sign_in_test_hooks.hpp"

namespace tervalon {

native_auth::DesktopSignIn make_desktop_sign_in() {
  auto provider = native_auth::desktop_google::identity_provider_on_hosts(
      configuration::google_authorization_host, configuration::google_token_host,
      std::string(configuration::desktop_sign_in_config), std::string(configuration::desktop_client_secret));
  if (apply_sign_in_test_hooks) apply_sign_in_test_hooks(provider);
  return native_auth::desktop_google::system_desktop_sign_in(std::move(provider));
}

}  // namespace tervalon
