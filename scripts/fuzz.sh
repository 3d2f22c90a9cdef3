#!/usr/bin/env bash
# Fuzzes every target for the given number of seconds each (default 60): the INI document's round
# trip, the whole edit path, the list updater and shell quoting. New inputs collect under
# build/fuzz/corpus/<target>; the committed seeds in tests/fuzz/corpus/<target> are only read. Stops
# with a non-zero status at the first target that breaks a promise.
#
#   scripts/fuzz.sh [SECONDS] [--brief] [--replay=TARGET]...
#
# --brief runs each target over a fixed number of inputs drawn from a fixed seed instead, a few
# seconds' worth: the test command uses it, so that a busy or slow machine does the same work and
# nearly the same inputs as any other, while time-boxed runs with fresh seeds keep looking.
# --replay=TARGET runs that target over its committed seeds only, without mutating them, for a
# target whose promises have open findings.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
brief=false
replay=()
for argument in "$@"; do
  case "$argument" in
    --brief) brief=true ;;
    --replay=*) replay+=("${argument#--replay=}") ;;
    *) seconds=$argument ;;
  esac
done
# The inputs of a brief run, about eight seconds of each target on an idle core.
declare -A brief_runs=([ini_roundtrip_fuzz]=20000 [pipeline_fuzz]=2500 [list_fuzz]=40000
                       [shell_quote_fuzz]=1500 [query_fuzz]=1000)
# summary: of a target's output, the totals, and for a failure the promise broken, the sanitizer's
# summary and where the failing input was written.
summary() {
  grep -E '^(Done|stat::|broken promise|artifact_prefix|Base64|SUMMARY)|DONE|ERROR' || true
}
targets=(ini_roundtrip_fuzz pipeline_fuzz list_fuzz shell_quote_fuzz query_fuzz)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}" >/dev/null
for target in "${targets[@]}"; do
  echo "$target:"
  if [[ " ${replay[*]-} " == *" $target "* ]]; then
    "build/fuzz/tests/fuzz/$target" -runs=0 "tests/fuzz/corpus/$target" 2>&1 | summary
    continue
  fi
  if $brief; then
    # New inputs go to a scratch directory that starts empty, so that every brief run is the same.
    rm -rf "build/fuzz/brief/$target" && mkdir -p "build/fuzz/brief/$target"
    "build/fuzz/tests/fuzz/$target" -seed=1 -runs="${brief_runs[$target]}" -print_final_stats=1 \
      -artifact_prefix=build/fuzz/ "build/fuzz/brief/$target" "tests/fuzz/corpus/$target" 2>&1 |
      summary
    continue
  fi
  mkdir -p "build/fuzz/corpus/$target"
  "build/fuzz/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "build/fuzz/corpus/$target" "tests/fuzz/corpus/$target" 2>&1 |
    summary
done
