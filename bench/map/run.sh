#!/usr/bin/env bash
# The map canvas at 2,000 cards against an empty map: opening the book until
# every card is laid out and drawn, and one edit until the canvas settles, in
# Chromium on the browser build and in the real host under Xvfb.
# Needs the built interface and host (make app). BENCH_BUSY=1 runs it beside
# busy loops (bench/busyLoops.sh).
set -euo pipefail
here="$(dirname "$0")"
source "$here/../busyLoops.sh"
trap stop_busy_loops EXIT
bash "$here/../builtHostXvfb.sh" "$here/mapCanvas.mjs" "$@"
