#!/usr/bin/env bash
# A book package of 20 cards (the baseline), 2,000, 5,000 and 20,000 cards
# with 60 pictures, imported in Chromium on the browser build and in the real
# host under Xvfb: time until the book shows and its map is drawn, the longest
# freeze, the book opened again, and where the time goes.
# Needs the built interface and host and the end-to-end build (make app
# test-app-build e2e-prepare), for the host's open dialog.
set -euo pipefail
exec bash "$(dirname "$0")/../builtHostXvfb.sh" "$(dirname "$0")/importPackage.mjs" "$@"
