#pragma once
// The program's own plugin `native-auth` (sign-in, dictionary, document
// picking, analytics). Its commands come with the sign-in work; until then it
// answers none of them.
#include "platform/shell/plugin.hpp"

namespace tervalon::native_auth {

shell::PluginPtr make_native_auth_plugin();

}  // namespace tervalon::native_auth
