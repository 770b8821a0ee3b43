#!/usr/bin/env bash
# The PDF reader in the real host on a 1,000-page PDF (cut from Debian's
# source2e.pdf by qpdf): time to its first page against bare pdf.js rendering page 1 of
# the same file in the same engine, and the pages drawn and the memory while
# the continuous list scrolls through the whole document.
# Needs the built interface and host (make app).
set -euo pipefail
exec bash "$(dirname "$0")/../builtHostXvfb.sh" "$(dirname "$0")/firstPage.mjs" "$@"
