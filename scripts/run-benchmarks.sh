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
# The same append/read work done by python3-dbf, for comparison.
if /usr/bin/python3 -c "import dbf" 2>/dev/null; then
  tmp=$(mktemp -d)
  echo "== python3-dbf comparison"
  /usr/bin/python3 "$(dirname "$0")/../bench/python_dbf_compare.py" "$tmp" 100000
  rm -rf "$tmp"
fi
