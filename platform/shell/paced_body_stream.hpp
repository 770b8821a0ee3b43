#pragma once
// The body of a large answer as WebKit reads it: a piece at a time, and only
// while WebKit's messages to its processes are not waiting for their sockets
// (webkit_backlog). The host then holds the answer itself, within its
// commands' bounds, instead of WebKit holding its copy in messages the web
// process has not taken yet. WebKit reads it on a thread of GLib's pool.
#include <gio/gio.h>

#include "platform/shell/invocation.hpp"

namespace tervalon::shell {

// A stream over `body`; `hold` goes with the body once the stream is done.
GInputStream* paced_body_stream(Bytes body, BodyHold hold);

}  // namespace tervalon::shell
