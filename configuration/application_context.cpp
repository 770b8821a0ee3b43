/*
 * Gathers compiled-in constants and the start-up's embedded resources into the one context the
 * shell runs from. build_application_context() calls the other functions here, takes the grants
 * and updater settings from their own functions, and moves the assets out of its argument. No
 * state is kept between calls, and a throw from permission_set() passes through to the caller.
 */
#include "configuration/application_context.hpp"

#include <algorithm>

#include "configuration/build_settings.hpp"
#include "platform/shell/network_rules.hpp"

namespace tervalon::configuration {

shell::PackageInfo package_info() {
  return {
      .name = std::string(product_name),
      .version = std::string(version),
      .authors = "Tervalon",
      .description = "Tervalon local reading and mind map app",
      .package_name = "tervalon",
  };
}

shell::WindowSettings main_window() {
  shell::WindowSettings window;
  // permission_set() makes its window pattern from the same constant, so a label set here by other
  // means could leave the window without its grants.
  window.label = std::string(main_window_label);
  window.url = development_server ? "http://127.0.0.1:5173/" : "index.html";
  window.title = "Tervalon";
  window.width = 1280;
  window.height = 800;
  window.min_width = 780;
  window.min_height = 560;
  window.resizable = true;
  window.maximized = false;
  window.fullscreen = false;
  window.decorations = true;
  window.visible = true;
  window.focus = true;
  window.center = false;
  window.create = true;
  window.incognito = false;
  window.zoom_hotkeys = false;
  return window;
}

std::vector<std::string> outside_origins(std::string_view service_origin, std::string_view crash_report_config) {
  std::vector<std::string> origins;
  auto add = [&origins](std::string_view address) {
    auto origin = shell::network_origin(address);
    // Addresses that yield no origin are skipped, and two DSNs with the same origin add one entry.
    if (origin && std::find(origins.begin(), origins.end(), *origin) == origins.end()) origins.push_back(*origin);
  };
  add(service_origin);
  // An unreadable configuration names no host; the crash client reports that itself.
  const auto config = shell::Json::parse(crash_report_config, nullptr, false);
  // With exceptions off, a failed parse gives a discarded value, which is not an object.
  // contains() must come first, since operator[] on a const object needs the key to exist.
  if (config.is_object() && config.contains("projects") && config["projects"].is_object()) {
    for (const auto& dsn : config["projects"]) {
      if (dsn.is_string()) add(dsn.get<std::string>());
    }
  }
  return origins;
}

shell::Context build_application_context(EmbeddedResources resources) {
  shell::Context context;
  context.product_name = std::string(product_name);
  context.version = std::string(version);
  context.identifier = std::string(identifier);
  context.windows.push_back(main_window());
  context.package = package_info();
  context.plugin_settings = shell::Json::object();
  context.plugin_settings["updater"] = updater_settings();
  context.permissions = permission_set();
  context.assets = std::move(resources.assets);
  if (!resources.window_icon_png.empty()) {
    context.window_icon_png.emplace(resources.window_icon_png.begin(), resources.window_icon_png.end());
  }
  // Same host and port as the development URL in main_window(); change both together.
  if (development_server) context.dev_server_origin = "http://127.0.0.1:5173";
  context.outside_origins = outside_origins(service_origin, crash_report_config);
  return context;
}

}  // namespace tervalon::configuration
