#include "platform/plugins/plugins.hpp"

namespace tervalon::plugins {
namespace {

class ResourcesPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "resources"; }
  bool handle(std::string_view, shell::Invocation&) override { return false; }
};

}  // namespace

shell::PluginPtr make_resources_plugin() { return std::make_unique<ResourcesPlugin>(); }

}  // namespace tervalon::plugins
