#!/usr/bin/env bash
# The PDF reader in the real host on a 1,000-page PDF (cut from Debian's
# source2e.pdf by qpdf): time to its first page against bare pdf.js rendering page 1 of
# the same file in the same engine, and the pages drawn and the memory while
# the continuous list scrolls through the whole document (firstPage.mjs);
# then the time from the end of a fling through the list until every page in
# view is drawn (fling.mjs).
# Needs the built interface and host (make app).
set -euo pipefail
here="$(dirname "$0")"
bash "$here/../builtHostXvfb.sh" "$here/firstPage.mjs" "$@"
bash "$here/../builtHostXvfb.sh" "$here/fling.mjs"
