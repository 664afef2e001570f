#!/bin/sh
# Runs every fuzz target for a number of seconds: run-fuzzers.sh BUILD_DIR SECONDS
set -e
build=${1:-build/fuzz}
seconds=${2:-60}
for f in "$build"/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/$name"
  echo "== $name ($seconds s)"
  if [ -d "$seeds" ]; then
    "$f" -max_total_time="$seconds" -rss_limit_mb=2048 "$corpus" "$seeds"
  else
    "$f" -max_total_time="$seconds" -rss_limit_mb=2048 "$corpus"
  fi
done
