/*
 * Provides a plugin that carries a name and declines every command.
 */
#include "platform/shell/empty_plugin.hpp"

#include <utility>

namespace tervalon::shell {
namespace {

class EmptyPlugin final : public Plugin {
 public:
  explicit EmptyPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  // Returning false without touching the invocation leaves the answer to the caller.
  bool handle(std::string_view, Invocation&) override { return false; }

 private:
  std::string name_;
};

}  // namespace

PluginPtr make_empty_plugin(std::string name) { return std::make_unique<EmptyPlugin>(std::move(name)); }

}  // namespace tervalon::shell
