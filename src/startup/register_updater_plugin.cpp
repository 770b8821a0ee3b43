#include "src/startup/register_updater_plugin.hpp"

#include "platform/shell/empty_plugin.hpp"

namespace tervalon {

Result<void> register_updater_plugin(shell::AppHandle& app) {
  auto registered = app.register_plugin(shell::make_empty_plugin("updater"));
  if (!registered) return fail(registered.error());
  return {};
}

}  // namespace tervalon
