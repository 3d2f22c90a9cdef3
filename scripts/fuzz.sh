#!/usr/bin/env bash
# Fuzzes every target for the given number of seconds each (default 60): the INI document's round
# trip, the whole edit path, the list updater and shell quoting. New inputs collect under
# build/fuzz/corpus/<target>; the committed seeds in tests/fuzz/corpus/<target> are only read. Stops
# with a non-zero status at the first target that breaks a promise.
#
#   scripts/fuzz.sh [SECONDS] [--replay=TARGET]...
#
# --replay=TARGET runs that target over its committed seeds only, without mutating them: the test
# command uses it for a target whose promises still have open findings, so that it stays
# deterministic while long runs keep looking.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
replay=()
for argument in "$@"; do
  case "$argument" in
    --replay=*) replay+=("${argument#--replay=}") ;;
    *) seconds=$argument ;;
  esac
done
# summary: of a target's output, the totals, and for a failure the promise broken, the sanitizer's
# summary and where the failing input was written.
summary() {
  grep -E '^(Done|stat::|broken promise|artifact_prefix|Base64|SUMMARY)|DONE|ERROR' || true
}
targets=(ini_roundtrip_fuzz pipeline_fuzz list_fuzz shell_quote_fuzz)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}" >/dev/null
for target in "${targets[@]}"; do
  echo "$target:"
  if [[ " ${replay[*]-} " == *" $target "* ]]; then
    "build/fuzz/tests/fuzz/$target" -runs=0 "tests/fuzz/corpus/$target" 2>&1 | summary
    continue
  fi
  mkdir -p "build/fuzz/corpus/$target"
  "build/fuzz/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "build/fuzz/corpus/$target" "tests/fuzz/corpus/$target" 2>&1 |
    summary
done
