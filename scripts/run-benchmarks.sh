#!/bin/sh
# Runs every benchmark program of a release build, then the table work side
# by side with dbftool and other programs: run-benchmarks.sh BUILD_DIR
# BENCH_SIZES (default 100000,1000000) and BENCH_ROUNDS (default 3) narrow it.
set -e
build=${1:-build/release}
here=$(dirname "$0")/..
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
found=0
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  found=1
  name=$(basename "$b")
  echo "== $name"
  filter=.
  # The table work at the sizes asked for.
  if [ "$name" = append_bench ] && [ -n "$BENCH_SIZES" ]; then
    filter="/($(echo "$BENCH_SIZES" | sed 's/,/|/g'))/"
  fi
  "$b" --benchmark_counters_tabular=true --benchmark_filter="$filter" \
       --benchmark_out="$out/$name.json" --benchmark_out_format=json
done
[ "$found" = 1 ] || { echo "no benchmarks built"; exit 0; }
echo "== the table work beside other programs"
/usr/bin/python3 "$here/bench/compare_programs.py" "$build" "$out/append_bench.json" \
  --sizes "${BENCH_SIZES:-100000,1000000}" --rounds "${BENCH_ROUNDS:-3}" --baseline "$here/bench/before.json" \
  --index-json "$out/index_bench.json" --peer-json "$out/sqlite_peer_bench.json"
