#include <memory>

#include "platform/folders.hpp"
#include "platform/plugins/fs/beside_writes.hpp"
#include "platform/plugins/fs/fs_commands.hpp"
#include "platform/plugins/common/plugin_call.hpp"
#include "platform/plugins/plugins.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/app_handle.hpp"

namespace tervalon::plugins {
namespace {

// Where the plugin names the writes beside a chosen place that are under way.
constexpr std::string_view kLedgerFolder = "unfinished-writes";

class FsPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "fs"; }

  Result<void> initialise(shell::AppHandle& app) override {
    // Before any page of this host can start a write: what is found now was left by a host that went.
    beside_writes(app)->sweep();
    // A page that went can never end its writes: they are taken away, and the next page is told.
    app.on_page_gone([writes = std::weak_ptr(writes_), app = &app] {
      app->runtime().spawn_blocking([writes] {
        if (auto held = writes.lock()) held->drop_all();
      });
    });
    return {};
  }

  bool handle(std::string_view command, shell::Invocation& call) override {
    if (!is_fs_command(command)) return false;
    name_call(call, command);
    shell::AppHandle* app = call.app;
    // Disks can stall; the main thread must not wait on them.
    app->runtime().spawn([call = std::move(call), app, writes = beside_writes(*app)] {
      shell::answer(call.reply, run_fs_command(call, app->file_scope(), app->folders(), *writes));
    });
    return true;
  }

 private:
  // Main thread only, as the door calls plugins.
  std::shared_ptr<BesideWrites> beside_writes(shell::AppHandle& app) {
    if (!writes_) writes_ = std::make_shared<BesideWrites>(app.folders().app_data / kLedgerFolder);
    return writes_;
  }

  std::shared_ptr<BesideWrites> writes_;
};

}  // namespace

shell::PluginPtr make_fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace tervalon::plugins
