#pragma once
// The program's own plugin `native-auth` (sign-in, dictionary, document
// picking, analytics), registered here without commands: the door answers
// every call to it "Command <name> not found".
#include "platform/shell/plugin.hpp"

namespace tervalon::native_auth {

shell::PluginPtr make_native_auth_plugin();

}  // namespace tervalon::native_auth
