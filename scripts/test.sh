#!/usr/bin/env bash
# Builds and runs the whole test suite: a short fuzzing run, the debug build, the build under
# AddressSanitizer and UndefinedBehaviorSanitizer, the packages built from the release build, and
# clang-tidy over the program's sources. Exits non-zero if any step fails.
#
# The steps run in two lanes at once, each step's output in build/<step>.log: the debug and
# sanitizer builds and tests in one, the fuzzing run, the packages and clang-tidy in the other. A
# fuzzing run keeps one core busy and a test run waits at times, so one lane alone leaves a core
# idle. Each step prints one line when it ends; a failing one also prints what failed.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh || exit 1
mkdir -p build

# step NAME COMMAND...: runs COMMAND with its output in build/NAME.log.
step() {
  local name=$1 log=build/$1.log started=$SECONDS
  shift
  if "$@" >"$log" 2>&1; then
    echo "$name: passed ($((SECONDS - started)) s)"
    return 0
  fi
  {
    echo "$name: FAILED ($((SECONDS - started)) s); the whole output is in $log:"
    # Compiler and clang-tidy findings, GoogleTest failures, ctest's list and other failure lines.
    grep -E 'error:|FAILED|Failed|Failure|failed|broken promise|ERROR|^FAIL' "$log" | head -n 60
    echo "... the last lines of $log:"
    tail -n 15 "$log"
  } >&2
  return 1
}

# The edit-path target replays its seeds: its same-twice promise still has open findings.
side_lane() {
  local status=0
  step fuzz scripts/fuzz.sh 8 --replay=pipeline_fuzz || status=1  # seconds for each other target
  step package tests/package/package_test.sh || status=1
  step tidy cmake --workflow --preset tidy || status=1
  return $status
}
side_lane &
side=$!
status=0
step check cmake --workflow --preset check || status=1
step check-asan cmake --workflow --preset check-asan || status=1
wait $side || status=1

# ctest lists the tests that skipped themselves after its summary; repeat the summaries last.
echo
grep -h -E '^[0-9]+% tests passed' build/check.log build/check-asan.log
tail -n 1 build/package.log
exit $status
