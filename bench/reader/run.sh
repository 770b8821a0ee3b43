#!/usr/bin/env bash
# The PDF reader in the real host on a 1,000-page PDF (cut from Debian's
# source2e.pdf by qpdf): time to its first page against bare pdf.js rendering page 1 of
# the same file in the same engine, and the pages drawn and the memory while
# the continuous list scrolls through the whole document (firstPage.mjs);
# the time from the end of a fling through the list until every page in view
# is drawn (fling.mjs). Then the first open after the app starts against a
# later one, in the host and in Chromium, on the end-to-end suite's Chinese
# PDF and EPUB (firstOpen.mjs; prepared first when missing).
# A scanned book of about 200 MB (120 full-page pictures, made here) opened
# from its card against a small PDF and against bare pdf.js by ranges, then
# one of 155 MiB laid out as scanners write (a JPEG a page, each page object
# after its picture) against a one-page book of the same page, in the host
# and in Chromium (bigBook.mjs). The web process's share of a core over 30 s at rest with
# the library shown, then with a right-to-left EPUB, a left-to-right EPUB and
# a PDF open (atRest.mjs). The self-drawing pattern PDF imported and opened:
# the page's process against its size before the import (costlyPage.mjs); a
# book whose middle page is that pattern, the pattern page reached and left by
# a turn, a close and a reopen (patternLeft.mjs). Debian's source2e.pdf reopened at page 610 in the
# host (its library file read by ranges) against the browser build in
# Chromium, rounds interleaved (middlePage.mjs). How far the text layer lies
# from the glyphs of pages of three kinds of manuals, line by line, in both
# engines (textLayerAlignment.mjs). A scanned book's pages
# flipped past beside long reads, a busy worker and an import: the reader's
# worker never ended for their work (besideWork.mjs).
# Needs the built interface and host (make app).
set -euo pipefail
here="$(dirname "$0")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
node "$here/../../e2e/fixtures/scanned-pdf.mjs" "$work/Scanned.pdf" 120
bash "$here/../builtHostXvfb.sh" "$here/bigBook.mjs" "$work/Scanned.pdf" "$@"
node "$here/../../e2e/fixtures/scanned-pdf.mjs" "$work/Scanner.pdf" 120 scanner
node "$here/../../e2e/fixtures/scanned-pdf.mjs" "$work/OneScan.pdf" 1 scanner
bash "$here/../builtHostXvfb.sh" "$here/bigBook.mjs" "$work/Scanner.pdf" "${1:-5}" "$work/OneScan.pdf"
bash "$here/../builtHostXvfb.sh" "$here/firstPage.mjs" "$@"
bash "$here/../builtHostXvfb.sh" "$here/fling.mjs"
[ -e "$here/../../build/e2e/documents/documents.json" ] || node "$here/../../e2e/prepare.mjs"
bash "$here/../builtHostXvfb.sh" "$here/firstOpen.mjs" "$@"
bash "$here/../builtHostXvfb.sh" "$here/atRest.mjs"
bash "$here/../builtHostXvfb.sh" "$here/costlyPage.mjs"
bash "$here/../builtHostXvfb.sh" "$here/patternLeft.mjs"
bash "$here/../builtHostXvfb.sh" "$here/middlePage.mjs" "$@"
"$here/../../.ci/install-deps" "$here/debian-packages" >/dev/null
for engine in host chromium; do bash "$here/../builtHostXvfb.sh" "$here/textLayerAlignment.mjs" "$engine"; done
bash "$here/../builtHostXvfb.sh" "$here/besideWork.mjs"
# Every page of the suite's PDFs, the TikZ and PGF manual's first 100 pages and
# scanned pages, in both engines and on a quiet, a busy and a pinned machine.
for engine in host chromium; do
  for condition in quiet busy pinned; do bash "$here/drawEveryPage.sh" "$engine" "$condition"; done
done
