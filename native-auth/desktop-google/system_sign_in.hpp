#pragma once
// The desktop sign-in as the running host does it: the page opens in the
// desktop's default browser, and the application's window comes to the front
// once the browser has come back.
#include "native-auth/desktop-google/desktop_google_sign_in.hpp"
#include "native-auth/desktop_sign_in.hpp"

namespace tervalon::native_auth::desktop_google {

DesktopSignIn system_desktop_sign_in(IdentityProvider provider);

}  // namespace tervalon::native_auth::desktop_google
