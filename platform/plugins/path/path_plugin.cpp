/*
 * Connects the path commands to the shell: a command that is not in their table is left for
 * others, and the rest are run and answered on the calling thread.
 */
#include "platform/plugins/common/plugin_call.hpp"
#include "platform/plugins/path/path_commands.hpp"
#include "platform/plugins/plugins.hpp"
#include "platform/shell/app_handle.hpp"

namespace tervalon::plugins {
namespace {

class PathPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "path"; }

  bool handle(std::string_view command, shell::Invocation& call) override {
    if (!is_path_command(command)) return false;
    // Must come first, as `run_path_command` looks the command up by the name in the call.
    name_call(call, command);
    // Lexical work only: answered in place.
    shell::answer(call.reply, run_path_command(call, call.app->folders()));
    return true;
  }
};

}  // namespace

shell::PluginPtr make_path_plugin() { return std::make_unique<PathPlugin>(); }

}  // namespace tervalon::plugins
