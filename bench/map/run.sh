#!/usr/bin/env bash
# The map canvas at 2,000 cards against an empty map: opening the book until
# every card is laid out and drawn, and one edit until the canvas settles, in
# Chromium on the browser build and in the real host under Xvfb.
# Needs the built interface and host (make app).
set -euo pipefail
exec bash "$(dirname "$0")/../builtHostXvfb.sh" "$(dirname "$0")/mapCanvas.mjs" "$@"
