#pragma once
// The self-update plugin `updater`: `check` asks the update endpoint for a
// newer version, `download` fetches and verifies the signed package, and
// `install` puts it in place of the running executable, starts it and ends
// this process. Offered updates and downloaded packages are resources of the
// shell, released by `plugin:resources|close`.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "platform/shell/plugin.hpp"

namespace tervalon::plugins {

// The settings object of the plugin (endpoints, pubkey, requireSignedVersion).
struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  bool require_signed_version = true;

  static UpdaterSettings from_json(const shell::Json& settings);
};

// What the plugin needs of the process. The defaults act on this process;
// tests replace the parts that would start or end programs.
struct UpdaterEnvironment {
  std::string current_version;
  std::string arch;  // empty: this build's processor architecture
  // Certificate authorities trusted in place of the system's (PEM file). Only
  // the tests set it, for their loopback endpoint.
  std::string trusted_ca_file;
  std::function<Result<std::filesystem::path>()> executable;
  std::function<std::vector<std::string>()> arguments;
  std::function<Result<void>(const std::filesystem::path&, const std::vector<std::string>&)> start;
  std::function<void()> end_process;
};

// The processor architecture as update endpoints name it ("x86_64").
std::string_view build_architecture();

// The plugin takes the shell's resource table when it is initialised.
shell::PluginPtr make_updater_plugin(UpdaterSettings settings, UpdaterEnvironment environment);

}  // namespace tervalon::plugins
