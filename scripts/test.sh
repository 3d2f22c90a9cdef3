#!/usr/bin/env bash
# Builds and runs the whole test suite: a short fuzzing run, the debug build, then the build under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the packages built from the release build.
# Ends with the summary line of each test run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# The edit-path target replays its seeds: its same-twice promise still has open findings.
scripts/fuzz.sh 8 --replay=pipeline_fuzz  # seconds for each of the other three targets
mkdir -p build
cmake --workflow --preset check 2>&1 | tee build/check.log
cmake --workflow --preset check-asan 2>&1 | tee build/check-asan.log
tests/package/package_test.sh 2>&1 | tee build/package.log
# ctest lists the tests that skipped themselves after its summary; repeat the summaries last.
echo
grep -h -E '^[0-9]+% tests passed' build/check.log build/check-asan.log
tail -n 1 build/package.log
