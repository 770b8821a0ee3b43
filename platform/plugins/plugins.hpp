#pragma once
// The shell's plugins. `fs`, `dialog` and `opener` are registered by the host
// in that order; `path`, `resources` and `app` are the shell's core plugins,
// present in every application.
#include <functional>
#include <memory>
#include <string>

#include "platform/plugins/opener/url_list.hpp"
#include "platform/shell/resource_table.hpp"
#include "platform/shell/plugin.hpp"

namespace tervalon::plugins {

// Opens one allowed URL in the reader's browser.
using UrlLauncher = std::function<Result<void>(const std::string& url)>;

// Hands a URL to the desktop's default handler (GIO); no command line is built.
Result<void> open_in_default_browser(const std::string& url);

shell::PluginPtr make_fs_plugin();
shell::PluginPtr make_dialog_plugin();
// Opens the URLs of `list`; without a launcher, in the desktop's default handler.
shell::PluginPtr make_opener_plugin(UrlList list, UrlLauncher launch = nullptr);
shell::PluginPtr make_path_plugin();
// The table is shared with the plugins that hand out resource ids (the updater).
shell::PluginPtr make_resources_plugin();
shell::PluginPtr make_resources_plugin(std::shared_ptr<shell::ResourceTable> table);
shell::PluginPtr make_app_plugin(std::string name, std::string version);

}  // namespace tervalon::plugins
