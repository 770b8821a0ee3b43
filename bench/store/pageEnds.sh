#!/usr/bin/env bash
# The host's work for a page that stopped taking its book bytes and for one
# killed with 60 large reads queued (pageEnds.mjs). Needs the built interface,
# host and end-to-end tree (make app, cmake --build build/app, make
# e2e-prepare). BENCH_BUSY=1 runs it beside one busy loop per core and four more.
# `bash bench/store/pageEnds.sh [REPEATS] [none]`: none, the same steps with no
# read asked for (the new page's start alone).
set -euo pipefail
here="$(dirname "$0")"
source "$here/../busyLoops.sh"
trap stop_busy_loops EXIT
bash "$here/../builtHostXvfb.sh" "$here/pageEnds.mjs" "$@"
