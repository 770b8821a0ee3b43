#!/usr/bin/env bash
# The web process's memory while the real host shows a pulled cover and card
# pictures of 20,000 × 20,000 pixels, against ordinary ones. Needs the app and
# its test build (make app, then cmake --build build/app) and the prepared
# end-to-end set (make e2e-prepare).
#   bash bench/pictures/run.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[[ -e "$here/../../build/app/tervalon-e2e" ]] || { echo "missing build/app/tervalon-e2e: run make app, then cmake --build build/app" >&2; exit 1; }
bash "$here/../builtHostXvfb.sh" "$here/picturesMemory.mjs"
