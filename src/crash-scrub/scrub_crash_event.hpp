#pragma once
// The crash-report client's before-send hook: no personal data or message text leaves the machine.
#include "platform/crash/crash.hpp"

namespace tervalon {

// Removes message, logentry, user, request, extra, breadcrumbs and
// server_name, and sets every exception's value to "[message redacted]".
// Everything else passes unchanged; the event is never dropped. Stateless,
// safe on any thread.
crash::Event scrub_crash_event(crash::Event event);

inline constexpr std::string_view redacted_exception_value = "[message redacted]";

}  // namespace tervalon
