#!/bin/sh
# Runs every benchmark program of a release build: run-benchmarks.sh BUILD_DIR
set -e
build=${1:-build/release}
found=0
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
[ "$found" = 1 ] || echo "no benchmarks built"
