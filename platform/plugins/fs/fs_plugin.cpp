#include "platform/plugins/plugins.hpp"

namespace tervalon::plugins {
namespace {

class FsPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "fs"; }
  bool handle(std::string_view, shell::Invocation&) override { return false; }
};

}  // namespace

shell::PluginPtr make_fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace tervalon::plugins
