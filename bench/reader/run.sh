#!/usr/bin/env bash
# The PDF reader in the real host on a 1,000-page PDF (cut from Debian's
# source2e.pdf by qpdf): time to its first page against bare pdf.js rendering page 1 of
# the same file in the same engine, and the pages drawn and the memory while
# the continuous list scrolls through the whole document (firstPage.mjs);
# the time from the end of a fling through the list until every page in view
# is drawn (fling.mjs). Then the first open after the app starts against a
# later one, in the host and in Chromium, on the end-to-end suite's Chinese
# PDF and EPUB (firstOpen.mjs; prepared first when missing).
# Needs the built interface and host (make app).
set -euo pipefail
here="$(dirname "$0")"
bash "$here/../builtHostXvfb.sh" "$here/firstPage.mjs" "$@"
bash "$here/../builtHostXvfb.sh" "$here/fling.mjs"
[ -e "$here/../../build/e2e/documents/documents.json" ] || node "$here/../../e2e/prepare.mjs"
bash "$here/../builtHostXvfb.sh" "$here/firstOpen.mjs" "$@"
