#!/usr/bin/env bash
# Whether an excerpt survives leaving its book at once (Return home, another
# book, a reload, the window closed) 0 to 150 ms after "Add excerpt", on maps
# of 20 and 2,000 cards, in Chromium and in the real host under Xvfb.
# Needs the built interface and host (make app). BENCH_BUSY=1 runs it beside
# busy loops (bench/busyLoops.sh).
set -euo pipefail
here="$(dirname "$0")"
source "$here/../busyLoops.sh"
trap stop_busy_loops EXIT
bash "$here/../builtHostXvfb.sh" "$here/leave.mjs" "$@"
