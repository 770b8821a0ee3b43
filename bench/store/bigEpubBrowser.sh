#!/usr/bin/env bash
# The browser build's page after the 500 MB EPUB of bigEpub.sh is added,
# closed, opened again and closed, in Debian's Chromium (bigEpubBrowser.mjs).
# Needs the built interface (make ui) and 2 GB of disk. BENCH_BUSY=1 runs it
# beside one busy loop per core and four more.
set -euo pipefail
here="$(dirname "$0")"
work="$(mktemp -d)"
source "$here/../busyLoops.sh"
trap 'stop_busy_loops; rm -rf "$work"' EXIT
[ -e "$here/../../ui/dist/index.html" ] || { echo "missing ui/dist: run make ui first" >&2; exit 1; }
node "$here/bigEpubBrowser.mjs" "$work" "$@"
