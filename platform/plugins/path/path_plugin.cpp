#include "platform/plugins/plugins.hpp"

namespace tervalon::plugins {
namespace {

class PathPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "path"; }
  bool handle(std::string_view, shell::Invocation&) override { return false; }
};

}  // namespace

shell::PluginPtr make_path_plugin() { return std::make_unique<PathPlugin>(); }

}  // namespace tervalon::plugins
