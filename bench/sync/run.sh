#!/usr/bin/env bash
# The first sync of 200 books and 20,000 cards against the loopback service
# stand-in, then a sync with nothing changed: time and requests of each, in
# Chromium (the browser store), or with --host in the host's test build on its
# native store (make app, then cmake --build build/app --target tervalon-e2e).
# Needs the installed interface and end-to-end packages (make npm).
#   bash bench/sync/run.sh [--host] [books] [cards per book]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
script="$root/bench/sync/syncLibrary.mjs"
if [[ "${1:-}" == "--host" ]]; then
  shift
  script="$root/bench/sync/hostSyncLibrary.mjs"
  [[ -e "$root/build/app/tervalon-e2e" ]] || { echo "missing build/app/tervalon-e2e: run make app, then cmake --build build/app --target tervalon-e2e" >&2; exit 1; }
fi
cd "$root/e2e"
node "$script" "$@"
