#!/usr/bin/env bash
# Importing large PDFs in the real host, against cp plus sha256sum of the
# same file in the same run: (a) a scanned-style book of about 200 MB (120
# full-page pictures, made here by e2e/fixtures/scanned-pdf.mjs) and (b) copies
# of a Debian PDF joined into one of at least 200 MiB (joined-pdf.mjs). Needs
# the built host (make app). Optional argument: the rounds of each (default 3).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Copies of one Debian PDF joined into one document of at least 200 MiB.
node "$root/bench/import/joined-pdf.mjs" /usr/share/doc/texlive-doc/latex/base/source2e.pdf "$work/Large.pdf" $((200 * 1024 * 1024))
node "$root/e2e/fixtures/scanned-pdf.mjs" "$work/Scanned.pdf" 120
xvfb-run -a -s "-screen 0 1280x900x24" node "$root/bench/import/import-large-pdf.mjs" "$work" "${1:-3}" \
  "$work/Scanned.pdf" "$work/Large.pdf"
