#!/usr/bin/env bash
# The map canvas at 2,000 cards against an empty map: opening the book until
# every card is laid out and drawn, and one edit until the canvas settles, in
# Chromium on the browser build and in the real host under Xvfb.
# Needs the built interface and host (make app).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
for built in "$root/ui/dist/index.html" "$root/build/app/tervalon"; do
  [ -e "$built" ] || { echo "missing $built: run make app first" >&2; exit 1; }
done
cd "$root/e2e"
xvfb-run -a -s "-screen 0 1280x900x24" node "$root/bench/map/mapCanvas.mjs" "$@"
