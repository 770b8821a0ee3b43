#!/usr/bin/env bash
# One book imported again and again beside 16 busy loops, each import into a
# new library, each import's outcome and time told (imports-in-turn.mjs):
#   many    a text PDF of 20,000 pages (Debian's source2e.pdf, its first 1,000
#           pages over and over, about 7 MB), five times in the host;
#   broken  copies of source2e.pdf joined into one of about 85 MB whose
#           cross-reference offsets are all wrong, six times in each engine.
# Needs the built host and interface (make app).
#   bash bench/import/run-in-turn.sh many|broken host|chromium [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
book="$1" engine="$2"
bash "$root/.ci/install-deps" "$root/bench/import/debian-packages"
work="$(mktemp -d)"
loops=()
stop() {
  for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop EXIT
source2e=/usr/share/doc/texlive-doc/latex/base/source2e.pdf
case "$book" in
  many)
    node "$root/bench/import/many-pages-pdf.mjs" "$source2e" "$work/Many-pages.pdf" 20000 1000
    file="$work/Many-pages.pdf" rounds="${3:-5}" bound=600 ;;
  broken)
    node "$root/bench/import/broken-xref-pdf.mjs" "$source2e" "$work/Broken-table.pdf" 75000000
    file="$work/Broken-table.pdf" rounds="${3:-6}" bound=300 ;;
  *) echo "unknown book $book" >&2; exit 2 ;;
esac
for _ in $(seq 16); do
  (while :; do :; done) &
  loops+=("$!")
done
echo "start $(date -u +%FT%TZ), load $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, 16 busy loops"
bash "$root/bench/builtHostXvfb.sh" "$root/bench/import/imports-in-turn.mjs" "$engine" "$file" "$rounds" "$bound"
echo "end $(date -u +%FT%TZ), load $(cut -d' ' -f1-3 /proc/loadavg)"
