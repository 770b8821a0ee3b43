#pragma once
// The program's own plugin `native-auth`: the sign-in, dictionary, document
// picking and analytics commands that the page sends as
// "plugin:native-auth|<command>" once the permission set has granted them.
#include "native-auth/desktop_sign_in.hpp"
#include "platform/shell/plugin.hpp"

namespace tervalon::native_auth {

// `desktop_sign_in` runs the desktop Google sign-in for `google_sign_in`.
shell::PluginPtr make_native_auth_plugin(DesktopSignIn desktop_sign_in);

}  // namespace tervalon::native_auth
