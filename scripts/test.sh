#!/usr/bin/env bash
# Builds and runs the whole test suite: a short fuzzing run, the debug build, then the build under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/fuzz.sh 20
cmake --workflow --preset check
cmake --workflow --preset check-asan
