#pragma once
// WebKitGTK reads the id of each sandboxed web process it starts from a
// socket the new process writes to first thing. A process that dies before
// (ended from outside while it starts, as the kernel's out-of-memory killer
// or a second crash may do) closes that socket unwritten, and WebKit then ends
// the whole host with "readPIDFromPeer: Unexpected short read from PID
// socket". The host answers that read for a process that died that early
// with an id no process has: WebKit goes on, finds the process's connection
// closed, and reports its end as for any other (web-process-terminated).
namespace tervalon::shell {

// Keeps the guard linked into the executable; call once before the first web view.
void guard_web_process_start();

}  // namespace tervalon::shell
