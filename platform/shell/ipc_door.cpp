#include "platform/shell/ipc_door.hpp"

#include <string>

#include "platform/shell/ipc_protocol.hpp"

namespace tervalon::shell {

Result<void> IpcDoor::add_plugin(PluginPtr plugin) {
  if (!plugin) return fail("no plugin given");
  if (find_plugin(plugin->name())) return fail("plugin " + std::string(plugin->name()) + " is already registered");
  plugins_.push_back(std::move(plugin));
  return {};
}

Plugin* IpcDoor::find_plugin(std::string_view name) const {
  for (const auto& plugin : plugins_) {
    if (plugin->name() == name) return plugin.get();
  }
  return nullptr;
}

void IpcDoor::deliver(Invocation call, std::string_view window_label, bool local_page) {
  // Kept aside: a handler that declines leaves the call untouched, but one that
  // takes it moves the name out.
  const std::string name = call.command;
  const ReplyChannel reply = call.reply;
  auto not_found = [&] { reply.reject(Json("Command " + name + " not found")); };

  if (name.rfind("plugin:", 0) == 0) {
    if (!permissions_.allows(name, window_label, local_page)) {
      reply.reject(Json("Command " + name + " not allowed by ACL"));
      return;
    }
    const auto split = split_plugin_command(name);
    Plugin* plugin = split ? find_plugin(split->plugin) : nullptr;
    if (!plugin || !plugin->handle(split->command, call)) not_found();
    return;
  }
  if (!local_page || !app_handler_ || !app_handler_(call)) not_found();
}

}  // namespace tervalon::shell
