#!/usr/bin/env bash
# An unrelated GIO file load beside 24 large answers handed on as the host
# hands them (gio_load.cpp, with the host's paced answer stream linked
# unchanged). BENCH_BUSY=1 runs it beside one busy loop per core and four more.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/bench"
mkdir -p "$build"
source "$root/bench/busyLoops.sh"
trap stop_busy_loops EXIT
g++ -std=c++20 -O2 -Wall -Wextra -I"$root" "$root/bench/store/gio_load.cpp" \
  "$root/platform/shell/paced_answer_stream.cpp" "$root/platform/shell/webkit_sockets.cpp" \
  $(pkg-config --cflags --libs gio-2.0) -o "$build/gio_load"
"$build/gio_load" "$@"
