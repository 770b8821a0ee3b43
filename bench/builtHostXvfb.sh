#!/usr/bin/env bash
# Runs a benchmark script of Node against the built interface and host, from
# e2e/ (whose packages the scripts load) on a virtual screen.
#   bash bench/builtHostXvfb.sh SCRIPT [ARGS...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
for built in "$root/ui/dist/index.html" "$root/build/app/tervalon"; do
  [ -e "$built" ] || { echo "missing $built: run make app first" >&2; exit 1; }
done
script="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
shift
cd "$root/e2e"
# The benchmarks drive the host through WebDriver, whose sessions keep WebKit's
# composited layers where OpenGL runs on the processor; a reader's host paints
# without them, and that is the host measured. A choice in the environment
# stands (bench/paint sets its own).
export WEBKIT_DISABLE_COMPOSITING_MODE="${WEBKIT_DISABLE_COMPOSITING_MODE-1}"
exec xvfb-run -a -s "-screen 0 1280x900x24" node "$script" "$@"
