#pragma once
// The application context compiled into the host: identity, the window
// `main`, package information, plugin settings, the permission set, and the
// embedded interface handed in by the start-up.
#include <cstdint>
#include <span>

#include "platform/shell/context.hpp"

namespace tervalon::configuration {

inline constexpr std::string_view product_name = "Tervalon - Orvessa";
inline constexpr std::string_view version = "1.1.2";
inline constexpr std::string_view main_window_label = "main";

// What the executable carries besides the code.
struct EmbeddedResources {
  shell::AssetTable assets;
  std::span<const std::uint8_t> window_icon_png;  // may be empty: no window icon
};

// Runs once on the start-up thread. Throws when a compiled-in value does not
// parse (a window pattern of a grant), which ends the start.
shell::Context build_application_context(EmbeddedResources resources);

shell::PackageInfo package_info();
shell::WindowSettings main_window();

// The granted-command table of `main-capability`: every key to local pages of
// the window `main`. Throws when a window pattern does not parse.
shell::PermissionSet permission_set();

// The outside origins the web view may load from: the service origin and
// the host of every DSN of the crash-report configuration, when set.
std::vector<std::string> outside_origins(std::string_view service_origin, std::string_view crash_report_config);

// The settings object of the self-update plugin (endpoints, pubkey,
// requireSignedVersion, windows.installMode).
shell::Json updater_settings();

}  // namespace tervalon::configuration
