#!/usr/bin/env bash
# The first sync of 200 books and 20,000 cards against the loopback service
# stand-in, then a sync with nothing changed: time and requests of each, in
# Chromium. Needs the installed interface and end-to-end packages (make npm).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root/e2e"
node "$root/bench/sync/syncLibrary.mjs" "$@"
