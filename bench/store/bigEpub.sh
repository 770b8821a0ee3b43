#!/usr/bin/env bash
# The host's memory while a 500 MB EPUB (made here) is added, opened from its
# card and exported as a package (bigEpub.mjs). Needs the built interface and
# host and the GTK test modules (make app, cmake --build build/app) and 2 GB of
# disk. BENCH_BUSY=1 runs it beside one busy loop per core and four more.
set -euo pipefail
here="$(dirname "$0")"
work="$(mktemp -d)"
source "$here/../busyLoops.sh"
trap 'stop_busy_loops; rm -rf "$work"' EXIT
bash "$here/../builtHostXvfb.sh" "$here/bigEpub.mjs" "$work" "$@"
