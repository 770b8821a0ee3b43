#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the host: runs the real executable
# and records its exit status for the test, forwarding the driver's signals.
#
# The status is recorded by a subshell, the host's parent, not by this
# process: when a session ends before its host has quit (closing the window
# takes the host a moment), the driver ends the program it started with
# SIGKILL, which no trap can answer. The host, whose window the driver has
# closed, then quits on its own, and the subshell still sees its status.
(
  "$TERVALON_HOST_BINARY" "$@" &
  child=$!
  trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
  status=0
  while true; do
    wait "$child"
    status=$?
    kill -0 "$child" 2>/dev/null || break
  done
  [ -n "${TERVALON_EXIT_FILE:-}" ] && echo "$status" > "$TERVALON_EXIT_FILE"
  exit "$status"
) &
recorder=$!
trap 'kill -TERM "$recorder" 2>/dev/null' TERM INT HUP
status=0
while true; do
  wait "$recorder"
  status=$?
  kill -0 "$recorder" 2>/dev/null || break
done
exit "$status"
