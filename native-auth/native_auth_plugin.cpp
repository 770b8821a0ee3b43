#include "native-auth/native_auth_plugin.hpp"

#include "platform/shell/empty_plugin.hpp"

namespace tervalon::native_auth {

shell::PluginPtr make_native_auth_plugin() { return shell::make_empty_plugin("native-auth"); }

}  // namespace tervalon::native_auth
