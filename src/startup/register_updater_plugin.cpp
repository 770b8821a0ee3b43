#include "src/startup/register_updater_plugin.hpp"

#include "configuration/application_context.hpp"
#include "platform/plugins/updater/updater_plugin.hpp"

namespace tervalon {

Result<void> register_updater_plugin(shell::AppHandle& app) {
  plugins::UpdaterEnvironment environment;
  environment.current_version = std::string(configuration::version);
  auto registered = app.register_plugin(plugins::make_updater_plugin(
      plugins::UpdaterSettings::from_json(configuration::updater_settings()), std::move(environment)));
  if (!registered) return fail(registered.error());
  return {};
}

}  // namespace tervalon
