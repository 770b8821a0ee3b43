#!/usr/bin/env bash
# Importing large PDFs in the real host, against cp plus sha256sum of the
# same file in the same run: (a) a scanned-style book of about 200 MB (120
# full-page pictures, made here by e2e/fixtures/scanned-pdf.mjs) and (b) copies
# of a Debian PDF joined into one of at least 200 MiB. Needs the built host
# (make app). Optional argument: the rounds of each (default 3).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Copies of one Debian PDF joined into one document of at least 200 MiB; each
# copy under its own name, so that qpdf copies its pages rather than sharing
# them. Two copies first tell how much one copy adds to the joined file.
source_pdf=/usr/share/doc/texlive-doc/latex/base/source2e.pdf
target=$((200 * 1024 * 1024))
join() {
  local parts=()
  for i in $(seq "$1"); do
    [ -e "$work/part-$i.pdf" ] || cp "$source_pdf" "$work/part-$i.pdf"
    parts+=("$work/part-$i.pdf")
  done
  qpdf --empty --pages "${parts[@]}" -- "$work/Large.pdf"
}
join 2
copies=$(( (target * 2 + $(stat -c %s "$work/Large.pdf") - 1) / $(stat -c %s "$work/Large.pdf") ))
join "$copies"
while [ "$(stat -c %s "$work/Large.pdf")" -lt "$target" ]; do
  copies=$((copies + 1))
  join "$copies"
done
rm -f "$work"/part-*.pdf

node "$root/e2e/fixtures/scanned-pdf.mjs" "$work/Scanned.pdf" 120
xvfb-run -a -s "-screen 0 1280x900x24" node "$root/bench/import/import-large-pdf.mjs" "$work" "${1:-3}" \
  "$work/Scanned.pdf" "$work/Large.pdf"
