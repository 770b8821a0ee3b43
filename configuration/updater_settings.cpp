#include <string>

#include "configuration/application_context.hpp"
#include "configuration/build_settings.hpp"

namespace tervalon::configuration {

shell::Json updater_settings() {
  shell::Json endpoints = shell::Json::array();
  // Without a service there is nothing to ask; the updater then has no endpoint.
  if (!service_origin.empty()) {
    endpoints.push_back(std::string(service_origin) + "/api/v1/updates/linux/{{arch}}/{{current_version}}");
  }
  return {
      {"endpoints", std::move(endpoints)},
      {"pubkey", std::string(update_public_key)},
      {"requireSignedVersion", true},
      {"windows", {{"installMode", "passive"}}},
  };
}

}  // namespace tervalon::configuration
