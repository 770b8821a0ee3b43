#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the host: runs the real executable
# and records its exit status for the test, forwarding the driver's signals.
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
