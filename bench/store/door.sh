#!/usr/bin/env bash
# The store's `list` of 5,000 nodes through the built host's IPC door against
# the store's own line harness on the same database (make app first).
#   bash bench/store/door.sh [nodes] [repeats]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
[[ -e "$root/build/app/tervalon" ]] || { echo "missing build/app/tervalon: run make app first" >&2; exit 1; }
cmake --build "$root/build/app" -j 3 --target tervalon-store-cli >/dev/null
cd "$root/e2e"
node "$root/bench/store/doorList.mjs" "$root/build/app/native-storage/tervalon-store-cli" "$@"
