/*
 * Builds the plugin called "app", which answers two commands with strings that are fixed when
 * make_app_plugin is called.
 */
#include <utility>

#include "platform/plugins/plugins.hpp"

namespace tervalon::plugins {
namespace {

// Answers the page's questions about the package: its name and version.
class AppPlugin final : public shell::Plugin {
 public:
  AppPlugin(std::string name, std::string version) : name_(std::move(name)), version_(std::move(version)) {}
  std::string_view name() const override { return "app"; }

  // Returns false, with the reply untouched, for a command it does not know; true means the call
  // has been answered.
  bool handle(std::string_view command, shell::Invocation& call) override {
    if (command == "name") {
      call.reply.resolve(name_);
    } else if (command == "version") {
      call.reply.resolve(version_);
    } else {
      return false;
    }
    return true;
  }

 private:
  std::string name_;
  std::string version_;
};

}  // namespace

shell::PluginPtr make_app_plugin(std::string name, std::string version) {
  return std::make_unique<AppPlugin>(std::move(name), std::move(version));
}

}  // namespace tervalon::plugins
