#include "platform/plugins/fs/fs_commands.hpp"
#include "platform/plugins/common/plugin_call.hpp"
#include "platform/plugins/plugins.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/app_handle.hpp"

namespace tervalon::plugins {
namespace {

class FsPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "fs"; }

  bool handle(std::string_view command, shell::Invocation& call) override {
    if (!is_fs_command(command)) return false;
    name_call(call, command);
    shell::AppHandle* app = call.app;
    // Disks can stall; the main thread must not wait on them.
    app->runtime().spawn([call = std::move(call), app] {
      shell::answer(call.reply, run_fs_command(call, app->file_scope(), app->folders()));
    });
    return true;
  }
};

}  // namespace

shell::PluginPtr make_fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace tervalon::plugins
