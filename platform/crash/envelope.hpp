#pragma once
// The wire form of one event: the envelope body and the authentication header.
#include <string>
#include <string_view>

#include "platform/crash/crash.hpp"

namespace tervalon::crash {

// Three lines: the envelope header {"event_id","sent_at"}, the item header
// {"type":"event","length":<bytes>} and the event as compact JSON. Text that
// is not valid UTF-8 is replaced rather than refused: a report must not fail
// on the message it carries.
std::string event_envelope(const Event& event, std::string_view sent_at);

// The value of the X-Sentry-Auth request header for this DSN.
std::string auth_header(const Dsn& dsn);

inline constexpr std::string_view envelope_content_type = "application/x-sentry-envelope";

}  // namespace tervalon::crash
