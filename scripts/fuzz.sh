#!/usr/bin/env bash
# Fuzzes every target for the given number of seconds each (default 60): the INI document's round
# trip, the whole edit path, the list updater and shell quoting. New inputs collect under
# build/fuzz/corpus/<target>; the committed seeds in tests/fuzz/corpus/<target> are only read. Stops
# with a non-zero status at the first target that breaks a promise.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
targets=(ini_roundtrip_fuzz pipeline_fuzz list_fuzz shell_quote_fuzz)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}" >/dev/null
for target in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$target"
  echo "$target:"
  "build/fuzz/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "build/fuzz/corpus/$target" "tests/fuzz/corpus/$target" 2>&1 |
    tail -n 6
done
