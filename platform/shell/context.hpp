#pragma once
// The application context the shell runs from: identity, the windows to
// create, package information, plugin settings, the permission set and the
// embedded interface. Built once at start-up and never changed.
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/asset_table.hpp"
#include "platform/shell/invocation.hpp"
#include "platform/shell/permission_set.hpp"

namespace tervalon::shell {

struct WindowSettings {
  std::string label;
  std::string url;  // an entry page of the embedded assets, or an absolute URL (development server)
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool maximized = false;
  bool fullscreen = false;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool center = false;
  bool create = true;  // created when the event loop is ready
  bool incognito = false;
  bool zoom_hotkeys = false;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct Context {
  std::string product_name;
  std::string version;
  std::string identifier;  // names the per-user folders
  std::vector<WindowSettings> windows;
  PackageInfo package;
  Json plugin_settings = Json::object();  // settings objects by plugin name
  PermissionSet permissions;
  AssetTable assets;
  std::optional<Bytes> window_icon_png;
  // The development server's origin ("http://127.0.0.1:5173"); empty in release builds.
  std::string dev_server_origin;
  // Origins outside the app that the web view may load from ("https://host[:port]"):
  // the service and the crash-report hosts the build names; none by default.
  std::vector<std::string> outside_origins;
};

}  // namespace tervalon::shell
