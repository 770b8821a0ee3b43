#!/usr/bin/env bash
# The web view's painting modes side by side under Xvfb, where OpenGL is
# Mesa's rasteriser on the processor: WebKit's own snapshot in a bare window
# (bare_snapshot.c), then WebDriver's screenshot, a scroll of the PDF reader
# and its memory (paintingMode.mjs) in each mode, and last in the one the host
# picks by itself. Needs the built interface and host (make app).
#
#   bash bench/paint/run.sh [FRAMES]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/bench"
mkdir -p "$build"
# shellcheck disable=SC2046
gcc -O2 -Wall -Wextra "$root/bench/start/bare_window.c" $(pkg-config --cflags --libs webkit2gtk-4.1) -o "$build/bare-window"
# shellcheck disable=SC2046
gcc -O2 -Wall -Wextra "$root/bench/paint/bare_snapshot.c" $(pkg-config --cflags --libs webkit2gtk-4.1) -o "$build/bare-snapshot"
unset WEBKIT_DISABLE_COMPOSITING_MODE WEBKIT_SKIA_ENABLE_CPU_RENDERING
# Without composited layers, painted on the processor (what the host chose
# before); composited, painted on the processor; composited, painted through
# OpenGL (WebKit's default).
for mode in "1 1" "0 1" "0 0"; do
  read -r compositing_off cpu <<<"$mode"
  echo "== WEBKIT_DISABLE_COMPOSITING_MODE=$compositing_off WEBKIT_SKIA_ENABLE_CPU_RENDERING=$cpu"
  WEBKIT_DISABLE_COMPOSITING_MODE=$compositing_off WEBKIT_SKIA_ENABLE_CPU_RENDERING=$cpu \
    xvfb-run -a -s "-screen 0 1280x900x24" "$build/bare-snapshot"
  WEBKIT_DISABLE_COMPOSITING_MODE=$compositing_off WEBKIT_SKIA_ENABLE_CPU_RENDERING=$cpu \
    bash "$root/bench/builtHostXvfb.sh" "$root/bench/paint/paintingMode.mjs" "$@"
done
echo "== the host's own choice"
bash "$root/bench/builtHostXvfb.sh" "$root/bench/paint/paintingMode.mjs" "$@"
