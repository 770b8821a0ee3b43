#!/usr/bin/env bash
# Opening a large EPUB to its first page in the real host, against Foliate
# (Debian's reader on the same engine and web view) opening the same book in
# the same run. The book: every chapter of the Debian handbook with its
# figures, made into one EPUB by pandoc. Needs the built host (make app);
# installs Foliate through the benchmark's own package list.
#
#   bash bench/epub/run.sh [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
"$root/.ci/install-deps" "$root/bench/epub/debian-packages" >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

handbook=/usr/share/doc/debian-handbook/html/en-US
mapfile -t chapters < <(ls "$handbook"/*.html | grep -v '/index\.html$')
pandoc --quiet -f html -t epub3 --metadata title='The Debian Administrator Handbook' --metadata lang=en \
  --resource-path="$handbook" -o "$work/handbook.epub" "${chapters[@]}"
echo "the book: $(du -h "$work/handbook.epub" | cut -f1), ${#chapters[@]} chapters"

# Foliate finds a running copy of itself over the session bus.
xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- \
  node "$root/bench/epub/open-first-page.mjs" "$work/handbook.epub" "$work" "${1:-3}"
