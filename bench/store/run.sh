#!/usr/bin/env bash
# Stress of the native store: concurrent writer processes and killed writers.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTERVALON_BUILD_TESTS=OFF -DTERVALON_BUILD_APP=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tervalon-store-cli >/dev/null
g++ -std=c++20 -O2 -Wall -Wextra -I"$root" "$root/bench/store/store_stress.cpp" -lsqlite3 -o "$build/store_stress"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/store_stress" "$build/native-storage/tervalon-store-cli" "$work" "$@"
