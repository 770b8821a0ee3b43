#include "src/crash-scrub/scrub_crash_event.hpp"

namespace tervalon {
namespace {

void redact_exception_values(nlohmann::json& exceptions) {
  // The protocol carries exceptions as {"values": [...]} or as a bare list.
  nlohmann::json* list = &exceptions;
  if (exceptions.is_object()) {
    auto values = exceptions.find("values");
    if (values == exceptions.end()) return;
    list = &*values;
  }
  if (!list->is_array()) return;
  for (auto& exception : *list) {
    if (exception.is_object()) exception["value"] = redacted_exception_value;
  }
}

}  // namespace

crash::Event scrub_crash_event(crash::Event event) {
  if (!event.is_object()) return event;
  // logentry carries the same text as message, formatted or not, so it goes too.
  for (const char* member : {"message", "logentry", "user", "request", "extra", "breadcrumbs", "server_name"}) {
    event.erase(member);
  }
  if (auto exceptions = event.find("exception"); exceptions != event.end()) redact_exception_values(*exceptions);
  return event;
}

}  // namespace tervalon
