#pragma once
// The sockets between WebKit's processes, as the host sees them: the local
// sequenced-packet sockets of this process (the host's other local sockets,
// D-Bus, the accessibility bus and the display, are stream sockets). WebKit
// hands a custom-scheme answer to the web process in 8 KiB messages as fast as
// it can read the answer, and keeps what a socket does not take in its own
// memory, in order: every answer behind a large one waited for it, and 40
// large book reads at once held gigabytes there. A socket that cannot take
// more tells that WebKit's messages wait.
#include <vector>

namespace tervalon::shell {

// WebKit's sockets open now.
std::vector<int> webkit_sockets();

// Of `sockets`, those that cannot take more now (their send would wait).
// A socket closed or ended meanwhile takes anything: nothing waits on it.
std::vector<int> full_sockets(const std::vector<int>& sockets);

}  // namespace tervalon::shell
