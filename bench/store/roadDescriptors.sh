#!/usr/bin/env bash
# The descriptors the host holds after 30 reads of 192 MiB through the page's
# road for book bytes (roadDescriptors.mjs), for this tree's built host and any
# other host binaries named (a build of another commit, as the baseline), in
# alternating rounds. Needs the built interface and host (make app).
#   bash bench/store/roadDescriptors.sh [ROUNDS] [WAIT_S] [OTHER_BINARY...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rounds="${1:-3}"
wait_s="${2:-10}"
shift $(( $# < 2 ? $# : 2 ))
bash "$here/../builtHostXvfb.sh" "$here/roadDescriptors.mjs" "$work" "$rounds" "$wait_s" "$@" "$here/../../build/app/tervalon"
