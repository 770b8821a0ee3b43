#include "platform/plugins/plugins.hpp"

namespace tervalon::plugins {
namespace {

class DialogPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  bool handle(std::string_view, shell::Invocation&) override { return false; }
};

}  // namespace

shell::PluginPtr make_dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace tervalon::plugins
