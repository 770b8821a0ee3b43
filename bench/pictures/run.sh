#!/usr/bin/env bash
# The page's memory while the real host and Chromium show covers and card
# pictures of many pixels, pulled from the loopback account service and from a
# book package (see the README). Runs the host's test build (which may load
# from the loopback service) and the interface built for that service, made
# here when missing (after make app). `pulled` or `package` runs only those
# cases.
#   bash bench/pictures/run.sh [pulled|package]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
[[ -e "$root/build/app/tervalon-e2e" ]] || cmake --build "$root/build/app" --target tervalon-e2e
[[ -d "$root/build/e2e/interfaces" ]] || (cd "$root" && make e2e-prepare)
bash "$here/../builtHostXvfb.sh" "$here/picturesMemory.mjs" "$@"
bash "$here/../builtHostXvfb.sh" "$here/chromiumPictures.mjs" "$@"
