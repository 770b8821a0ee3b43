#pragma once
// Between the client and the process-wide panic capture.
#include "platform/crash/crash.hpp"

namespace tervalon::crash {

// Stops reporting panics to this client if it is the installed one; waits for
// a report that is using it to finish.
void release_panic_capture(const Client& client);

}  // namespace tervalon::crash
