#pragma once
// A running application for the updater's tests: a real runtime and resource
// table, the events the plugin emits kept per channel.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/plugins/plugins.hpp"
#include "platform/shell/resource_table.hpp"
#include "tests/shell-fakes/fake_app.hpp"

namespace tervalon::updater_testing {

using shell::Json;

class UpdaterTestApp final : public shell::AppHandle {
 public:
  explicit UpdaterTestApp(const std::filesystem::path& root) : inner_(root) {}

  runtime::Runtime& runtime() override { return inner_.runtime(); }
  const shell::Folders& folders() const override { return inner_.folders(); }
  shell::FileScope& file_scope() override { return inner_.file_scope(); }
  Result<void> register_plugin(shell::PluginPtr) override { return {}; }
  void* native_window() override { return nullptr; }
  std::shared_ptr<shell::ResourceTable> resource_table() override { return table_; }

  void emit(std::string_view channel, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_[std::string(channel)].push_back(payload);
  }
  std::vector<Json> events(const std::string& channel) const {
    std::lock_guard lock(mutex_);
    auto found = events_.find(channel);
    return found == events_.end() ? std::vector<Json>{} : found->second;
  }

  // Sends `plugin:<plugin>|<command>` as the door would after the grant check.
  testing::ReplyProbe send(shell::Plugin& plugin, const std::string& command, Json args) {
    testing::ReplyProbe probe;
    auto call = inner_.call("plugin:" + std::string(plugin.name()) + "|" + command, std::move(args), probe);
    call.app = this;
    if (!plugin.handle(command, call)) call.reply.reject("Command " + command + " not found");
    return probe;
  }

  // `plugin:resources|close` through the real resources plugin on the shared table.
  testing::ReplyProbe close(std::uint32_t rid) { return send(*resources_, "close", {{"rid", rid}}); }

 private:
  testing::FakeApp inner_;
  std::shared_ptr<shell::ResourceTable> table_ = std::make_shared<shell::ResourceTable>();
  shell::PluginPtr resources_ = plugins::make_resources_plugin(table_);
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<Json>> events_;
};

}  // namespace tervalon::updater_testing
