#!/usr/bin/env bash
# Book reads in the built host against the store (bookReads.mjs): a store
# `list` while the reader draws a page of a 300 MB content stream against the
# same on an idle host, and the host's memory with 40 concurrent reads of
# 64 MiB. Needs the built interface and host (make app) and 800 MB of disk.
set -euo pipefail
here="$(dirname "$0")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bash "$here/../builtHostXvfb.sh" "$here/bookReads.mjs" "$work" "$@"
