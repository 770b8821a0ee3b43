#include "platform/plugins/plugins.hpp"

namespace tervalon::plugins {
namespace {

class OpenerPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  bool handle(std::string_view, shell::Invocation&) override { return false; }
};

}  // namespace

shell::PluginPtr make_opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace tervalon::plugins
