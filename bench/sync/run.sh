#!/usr/bin/env bash
# The first sync of 200 books and 20,000 cards against the loopback service
# stand-in, then a sync with nothing changed: time and requests of each, in
# Chromium (the browser store), or with --host in the host's test build on its
# native store (make app, then cmake --build build/app --target tervalon-e2e).
# Needs the installed interface and end-to-end packages (make npm).
# With --pull: a pull of one map of 20,000 cards made on another device into
# an empty library, its time and its longest freeze.
#   bash bench/sync/run.sh [--host] [books] [cards per book]
#   bash bench/sync/run.sh [--host] --pull [cards]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
host=""
if [[ "${1:-}" == "--host" ]]; then
  shift
  host="host"
  [[ -e "$root/build/app/tervalon-e2e" ]] || { echo "missing build/app/tervalon-e2e: run make app, then cmake --build build/app --target tervalon-e2e" >&2; exit 1; }
fi
if [[ "${1:-}" == "--pull" ]]; then
  shift
  script="$root/bench/sync/$([[ -n "$host" ]] && echo hostPullMap || echo pullMap).mjs"
else
  script="$root/bench/sync/$([[ -n "$host" ]] && echo hostSyncLibrary || echo syncLibrary).mjs"
fi
cd "$root/e2e"
node "$script" "$@"
