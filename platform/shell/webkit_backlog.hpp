#pragma once
// Whether WebKit has messages to its own processes waiting for their sockets.
// WebKit hands a custom-scheme answer to the web process in 8 KiB messages as
// fast as it can read the answer, and keeps what the web process has not
// taken yet in its own memory: 40 large book reads at once held gigabytes in
// the host that way. Large answers are handed over only while nothing waits
// (see paced_body_stream).
#include <chrono>

namespace tervalon::shell {

// True while a socket between WebKit's processes could not take WebKit's last
// message (its send would block) and has not taken one since. A socket that
// has waited longer than `stale` is not counted: its process is stuck or gone.
bool webkit_messages_waiting(std::chrono::milliseconds stale = std::chrono::seconds(5));

}  // namespace tervalon::shell
