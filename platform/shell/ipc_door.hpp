#pragma once
// Routes a call that passed the request checks: plugin commands through the
// permission set to their plugin, the app's own commands to its handler, and
// anything nobody takes to "Command <name> not found".
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "platform/shell/invocation.hpp"
#include "platform/shell/permission_set.hpp"
#include "platform/shell/plugin.hpp"

namespace tervalon::shell {

class IpcDoor {
 public:
  explicit IpcDoor(const PermissionSet& permissions) : permissions_(permissions) {}

  void set_app_handler(CommandHandler handler) { app_handler_ = std::move(handler); }
  // Takes an initialised plugin; a second plugin of the same name is refused.
  Result<void> add_plugin(PluginPtr plugin);
  Plugin* find_plugin(std::string_view name) const;

  // Answers the call exactly once, here or through whoever takes it.
  void deliver(Invocation call, std::string_view window_label, bool local_page);

 private:
  const PermissionSet& permissions_;
  CommandHandler app_handler_;
  std::vector<PluginPtr> plugins_;
};

}  // namespace tervalon::shell
