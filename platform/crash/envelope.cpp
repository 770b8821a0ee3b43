/*
 * Serializes an event into the text body that goes to the service, and builds the matching
 * authentication header from the DSN's public key.
 */
#include "platform/crash/envelope.hpp"

#include "platform/crash/event_fields.hpp"

namespace tervalon::crash {
namespace {

std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string event_envelope(const Event& event, std::string_view sent_at) {
  nlohmann::json header = nlohmann::json::object();
  if (auto id = event.find("event_id"); id != event.end() && id->is_string()) header["event_id"] = *id;
  header["sent_at"] = std::string(sent_at);
  // Serialized once, so that the length describes exactly the text appended below; it counts
  // bytes, so "é" adds 2.
  const std::string payload = compact(event);
  const nlohmann::json item = {{"type", "event"}, {"length", payload.size()}};
  return compact(header) + "\n" + compact(item) + "\n" + payload + "\n";
}

std::string auth_header(const Dsn& dsn) {
  return "Sentry sentry_version=7, sentry_client=" + std::string(sdk_name) + "/" + std::string(sdk_version) +
         ", sentry_key=" + dsn.public_key;
}

}  // namespace tervalon::crash
