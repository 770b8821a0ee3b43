#pragma once
// WebKitGTK reads the id of each sandboxed web process it starts from a
// socket the new process writes to first thing. A process that dies before
// (ended from outside while it starts, as the kernel's out-of-memory killer
// or a second crash may do) closes that socket unwritten, and WebKit then ends
// the whole host with "readPIDFromPeer: Unexpected short read from PID
// socket". The host answers that read for a process that died that early
// with an id no process has: WebKit goes on, finds the process's connection
// closed, and reports its end as for any other (web-process-terminated).
//
// WebKit offers no hook for this, so the guard takes the place of the C
// library's `recvmsg` for the whole process (web_process_start.cpp defines
// the symbol; the dynamic linker prefers the executable's). It is the one C
// library symbol the host replaces. Every call passes to the C library, and
// only a read of WebKit's exact shape that found its peer closed is changed:
// one byte asked for with room for the sender's credentials, on a local
// sequenced-packet socket (WebKit's sockets; D-Bus and GLib's credential
// exchange use stream sockets) that passes credentials. Any other read that
// finds nothing keeps its answer, so a closed peer stays a closed peer for
// everyone else.
namespace tervalon::shell {

// Keeps the guard linked into the executable; call once before the first web view.
void guard_web_process_start();

}  // namespace tervalon::shell
