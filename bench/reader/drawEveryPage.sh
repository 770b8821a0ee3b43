#!/usr/bin/env bash
# Every page of the suite's PDFs, of pages 1-100 of the TikZ and PGF manual
# and of the scanned pages drawn by the reader against bare pdf.js
# (drawEveryPage.mjs), in one engine under one condition of the machine:
#   quiet  no busy loops of its own;
#   busy   16 busy loops, unpinned;
#   pinned the app, its browser and bare pdf.js on cores 0-1 (taskset)
#          beside 12 busy loops pinned to cores 2-7.
# The documents are made once into build/bench-draw (a few minutes).
# Needs the built interface and host (make app) and the suite's documents
# (make e2e-prepare).
#
#   bash bench/reader/drawEveryPage.sh host|chromium quiet|busy|pinned [TITLES]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
engine="$1"
condition="$2"
"$root/.ci/install-deps" "$root/bench/reader/debian-packages" >/dev/null
[ -e "$root/build/e2e/documents/documents.json" ] || node "$root/e2e/prepare.mjs"
documents="$root/build/bench-draw"
node "$root/bench/reader/drawnDocuments.mjs" "$documents" >/dev/null

loops=()
stop_loops() {
  for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_loops EXIT
trap 'exit 143' INT TERM
loop() { (while :; do :; done) & loops+=("$!"); }
pin=()
case "$condition" in
  quiet) ;;
  busy) for _ in $(seq 16); do loop; done ;;
  pinned)
    for _ in $(seq 12); do loop; taskset -pc 2-7 "${loops[-1]}" >/dev/null; done
    pin=(taskset -c 0,1)
    ;;
  *) echo "unknown condition $condition" >&2; exit 2 ;;
esac
echo "start $(date -u +%FT%TZ), load $(cut -d' ' -f1-3 /proc/loadavg), ${#loops[@]} busy loops"
"${pin[@]}" bash "$root/bench/builtHostXvfb.sh" "$root/bench/reader/drawEveryPage.mjs" "$engine" "$documents" "$condition" "${3:-}"
echo "end $(date -u +%FT%TZ), load $(cut -d' ' -f1-3 /proc/loadavg)"
