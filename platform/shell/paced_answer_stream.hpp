#pragma once
// The body of a large IPC answer as WebKit reads it: a piece at a time, each
// only once WebKit's sockets to its processes can take more (webkit_sockets).
// The stream can be polled, so WebKit waits for it on the main loop, on the
// sockets themselves: no thread sleeps and nothing looks again on a timer. The
// host then holds what the web process has not taken yet (within the page's
// budget of book bytes in flight), not WebKit, and a small answer never queues
// behind megabytes of another. A page that takes nothing costs no CPU.
#include <gio/gio.h>

#include "platform/shell/invocation.hpp"

namespace tervalon::shell {

GInputStream* paced_answer_stream(Bytes body);

}  // namespace tervalon::shell
