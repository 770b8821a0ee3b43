#!/usr/bin/env bash
# A book package at each of the import's limits (cards, depth, text lengths),
# imported in Chromium on the browser build: time until the book shows and its
# map is drawn, the longest freeze, and where the time goes.
# Needs the built interface and the end-to-end packages (make ui npm).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
[ -e "$root/ui/dist/index.html" ] || { echo "missing ui/dist: run make ui first" >&2; exit 1; }
cd "$root/e2e"
exec node "$root/bench/package/importPackage.mjs" "$@"
