#pragma once
// The shell's plugins. `fs`, `dialog` and `opener` are registered by the host
// in that order; `path`, `resources` and `app` are the shell's core plugins,
// present in every application.
#include <string>

#include "platform/shell/plugin.hpp"

namespace tervalon::plugins {

shell::PluginPtr make_fs_plugin();
shell::PluginPtr make_dialog_plugin();
shell::PluginPtr make_opener_plugin();
shell::PluginPtr make_path_plugin();
shell::PluginPtr make_resources_plugin();
shell::PluginPtr make_app_plugin(std::string name, std::string version);

}  // namespace tervalon::plugins
