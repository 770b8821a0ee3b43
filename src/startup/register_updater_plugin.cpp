/*
 * Builds the updater's settings and environment from the compiled-in configuration and hands both
 * to the plugin, passing a registration failure back to the caller.
 */
#include "src/startup/register_updater_plugin.hpp"

#include "configuration/application_context.hpp"
#include "platform/plugins/updater/updater_plugin.hpp"
#include "src/startup/update_test_hooks.hpp"

namespace tervalon {

Result<void> register_updater_plugin(shell::AppHandle& app) {
  auto settings = plugins::UpdaterSettings::from_json(configuration::updater_settings());
  plugins::UpdaterEnvironment environment;
  environment.current_version = std::string(configuration::version);
  // Must come before the moves below, since it changes both objects in place.
  if (apply_update_test_hooks) apply_update_test_hooks(settings, environment);
  auto registered = app.register_plugin(plugins::make_updater_plugin(std::move(settings), std::move(environment)));
  if (!registered) return fail(registered.error());
  return {};
}

}  // namespace tervalon
