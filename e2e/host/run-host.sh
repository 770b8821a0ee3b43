#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the host: runs the real executable
# and records its exit status for the test, forwarding the driver's signals.
#
# The status is recorded by a subshell, the host's parent, not by this
# process: when a session ends before its host has quit (closing the window
# takes the host a moment), the driver ends the program it started with
# SIGKILL, which no trap can answer. The host, whose window the driver has
# closed, then quits on its own, and the subshell still sees its status.

# Runs in the background what follows (a program, or a function in a subshell
# of its own), forwarding SIGTERM to it, and ends with its status once it has
# ended (a forwarded signal interrupts the wait).
forwarding() {
  "$@" &
  local child=$! status
  trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
  while true; do
    wait "$child"
    status=$?
    kill -0 "$child" 2>/dev/null || return "$status"
  done
}

# The host's parent: its status, written for the test.
recording() {
  forwarding "$TERVALON_HOST_BINARY" "$@"
  local status=$?
  [ -n "${TERVALON_EXIT_FILE:-}" ] && echo "$status" > "$TERVALON_EXIT_FILE"
  return "$status"
}

forwarding recording "$@"
