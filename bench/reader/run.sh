#!/usr/bin/env bash
# The PDF reader in the real host on a 1,000-page PDF (cut from Debian's
# source2e.pdf by qpdf): time to its first page against bare pdf.js rendering page 1 of
# the same file in the same engine, and the pages drawn and the memory while
# the continuous list scrolls through the whole document.
# Needs the built interface and host (make app).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
for built in "$root/ui/dist/index.html" "$root/build/app/tervalon"; do
  [ -e "$built" ] || { echo "missing $built: run make app first" >&2; exit 1; }
done
cd "$root/e2e"
xvfb-run -a -s "-screen 0 1280x900x24" node "$root/bench/reader/firstPage.mjs" "$@"
