#include <utility>

#include "platform/plugins/plugins.hpp"

namespace tervalon::plugins {
namespace {

class AppPlugin final : public shell::Plugin {
 public:
  AppPlugin(std::string name, std::string version) : name_(std::move(name)), version_(std::move(version)) {}
  std::string_view name() const override { return "app"; }
  bool handle(std::string_view, shell::Invocation&) override { return false; }

 private:
  std::string name_;
  std::string version_;
};

}  // namespace

shell::PluginPtr make_app_plugin(std::string name, std::string version) {
  return std::make_unique<AppPlugin>(std::move(name), std::move(version));
}

}  // namespace tervalon::plugins
