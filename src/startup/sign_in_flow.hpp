#pragma once
// The desktop Google sign-in that the host's `google_sign_in` command runs:
// the identity provider and the desktop client of the build settings, the
// desktop's browser and the application's window.
#include "native-auth/desktop_sign_in.hpp"

namespace tervalon {

native_auth::DesktopSignIn make_desktop_sign_in();

}  // namespace tervalon
