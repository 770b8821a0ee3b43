#!/usr/bin/env bash
# Book reads in the built host against the page's other calls (bookReads.mjs):
# the store's `list` and `plugin:app|version` while a PDF with a 300 MB content
# stream opens from its card, while 8 and 40 reads of 64 MiB run and beside a
# call of a million ranges, against the same on the idle host; the host's
# memory meanwhile. Needs the built interface and host (make app) and 800 MB
# of disk. BENCH_BUSY=1 runs it beside one busy loop per core and four more.
set -euo pipefail
here="$(dirname "$0")"
work="$(mktemp -d)"
source "$here/../busyLoops.sh"
trap 'stop_busy_loops; rm -rf "$work"' EXIT
bash "$here/../builtHostXvfb.sh" "$here/bookReads.mjs" "$work" "$@"
