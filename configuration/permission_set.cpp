#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "configuration/application_context.hpp"

namespace tervalon::configuration {
namespace {

struct PluginCommands {
  std::string_view plugin;
  std::initializer_list<std::string_view> commands;
};

// The commands that `main-capability` grants, by plugin. No permission denies
// a command, so the denied table stays empty. The fs grants reach the file
// scope's folders, but `read_file` never reads a book file of the library
// whole: the file scope refuses it there, and the page reads books in bounded
// ranges by the app's book-file commands only. A package is written beside
// the place the reader chose and put in place whole (`write_beside`,
// `commit_beside`, `discard_beside`), under the same scope as `write_file`;
// `unfinished_beside` names the places whose writes did not finish.
const std::array<PluginCommands, 14> granted_commands{{
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
      "version", "shell_version"}},
    {"dialog", {"open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs",
     {"exists", "mkdir", "open", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next", "remove", "write", "write_file", "write_beside", "commit_beside",
      "discard_beside", "unfinished_beside"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
      "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
      "text"}},
    {"native-auth",
     {"analytics_consent", "analytics_event", "google_sign_in", "google_sign_out", "open_dictionary",
      "pick_document", "sign_in"}},
    {"opener", {"open_url"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
      "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"check", "download", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
      "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
      "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
      "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
      "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
}};

}  // namespace

shell::PermissionSet permission_set() {
  const std::string window_pattern(main_window_label);
  if (auto valid = shell::validate_window_pattern(window_pattern); !valid) {
    throw std::runtime_error(valid.error());
  }
  const shell::CommandGrant grant{.local_pages_only = true, .window_patterns = {window_pattern}};
  shell::PermissionSet permissions;
  for (const auto& [plugin, commands] : granted_commands) {
    for (std::string_view command : commands) {
      permissions.granted["plugin:" + std::string(plugin) + "|" + std::string(command)].push_back(grant);
    }
  }
  return permissions;
}

}  // namespace tervalon::configuration
