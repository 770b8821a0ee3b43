#pragma once
// Values that differ between a release, a developer build and the tests, set
// at configure time (configuration/CMakeLists.txt) and compiled in. There is
// no run-time configuration of the program's own.
#include <string_view>

namespace tervalon::configuration {

extern const std::string_view identifier;
extern const std::string_view service_origin;       // empty: no service
extern const std::string_view crash_report_config;  // JSON: organisation, projects -> DSN
extern const std::string_view update_public_key;
extern const std::string_view community_chat_link;
extern const std::string_view desktop_sign_in_config;  // JSON: clientId (absent when unset), legacyClientIds
extern const std::string_view desktop_client_secret;    // sent only to the token endpoint
extern const std::string_view google_authorization_host;
extern const std::string_view google_token_host;
extern const bool development_server;  // load the interface from 127.0.0.1:5173

}  // namespace tervalon::configuration
