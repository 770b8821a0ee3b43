/*
 * Picks one project's DSN out of the configuration text, turning each failed check into an error
 * result whose text the caller can panic with.
 */
#include "src/startup/crash_report_config.hpp"

#include <nlohmann/json.hpp>

namespace tervalon {

Result<std::string> crash_report_dsn(std::string_view config_text) {
  nlohmann::json config;
  try {
    config = nlohmann::json::parse(config_text);
  } catch (const nlohmann::json::parse_error& error) {
    return fail(std::string("Valid Sentry client configuration: ") + error.what());
  }
  // The order matters: `contains` runs before `[]`, which would insert a null for a missing key in
  // this non-const object.
  if (!config.is_object() || !config.contains("projects") || !config["projects"].is_object()) {
    return fail("Sentry client configuration has no projects");
  }
  const auto& projects = config["projects"];
  const auto entry = projects.find("tervalon-windows");
  if (entry == projects.end() || !entry->is_string()) {
    return fail("Sentry client configuration has no tervalon-windows DSN");
  }
  return entry->get<std::string>();
}

}  // namespace tervalon
