#!/usr/bin/env bash
# Fuzzes the INI document's load and write-back round trip for the given number of seconds
# (default 60). New inputs collect under build/fuzz/corpus; the committed seeds are only read.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target ini_roundtrip_fuzz >/dev/null
mkdir -p build/fuzz/corpus
build/fuzz/tests/fuzz/ini_roundtrip_fuzz -max_total_time="$seconds" -print_final_stats=1 \
  build/fuzz/corpus tests/fuzz/corpus 2>&1 | tail -n 4
