#!/usr/bin/env bash
# Fuzzes the INI document's load and write-back round trip for the given number of seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp tests/fuzz/corpus/* "$corpus"/
build/fuzz/tests/fuzz/ini_roundtrip_fuzz -max_total_time="$seconds" -print_final_stats=1 \
  "$corpus" 2>&1 | tail -n 3
