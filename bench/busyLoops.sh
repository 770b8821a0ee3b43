#!/usr/bin/env bash
# Sourced by a benchmark's script: with BENCH_BUSY=1 in the environment, keeps
# one busy loop per core and four more running until the script ends, so that
# its figures show the app on a loaded machine.
busy_loops=()
stop_busy_loops() {
  for pid in "${busy_loops[@]}"; do kill "$pid" 2>/dev/null || true; done
}
if [[ "${BENCH_BUSY:-0}" == 1 ]]; then
  for _ in $(seq $(($(nproc) + 4))); do
    (while :; do :; done) &
    busy_loops+=("$!")
  done
  echo "running with $(($(nproc) + 4)) busy loops" >&2
fi
