#include "native-auth/desktop-google/system_sign_in.hpp"

#include "platform/plugins/plugins.hpp"

namespace tervalon::native_auth::desktop_google {

DesktopSignIn system_desktop_sign_in(IdentityProvider provider) {
  return [provider = std::move(provider)](const shell::AppHandle& app, const std::string& nonce) {
    SignInEnvironment environment;
    // From native code: the URL list of the page's own opener calls does not apply.
    environment.open_url = plugins::open_in_default_browser;
    environment.focus_window = [&app] { app.focus_window(); };
    return desktop_google_sign_in(provider, environment, nonce);
  };
}

}  // namespace tervalon::native_auth::desktop_google
