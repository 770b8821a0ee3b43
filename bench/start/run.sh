#!/usr/bin/env bash
# The app's cold start to the library and its idle memory against a bare
# WebKitGTK window (bare_window.c, built here), started alternately
# (coldStart.mjs). Needs the built interface and host (make app).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/bench"
mkdir -p "$build"
# shellcheck disable=SC2046
gcc -O2 -Wall -Wextra "$root/bench/start/bare_window.c" $(pkg-config --cflags --libs webkit2gtk-4.1) -o "$build/bare-window"
bash "$root/bench/builtHostXvfb.sh" "$root/bench/start/coldStart.mjs" "$@"
