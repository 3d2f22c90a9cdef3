#!/usr/bin/env bash
# Builds and runs the whole test suite: a short fuzzing run, the debug build, the build under
# AddressSanitizer and UndefinedBehaviorSanitizer, the packages built from the release build, and
# clang-tidy over the program's sources. Exits non-zero if any step fails.
#
# The steps run in three lanes at once, each step's output in build/<step>.log: the debug build, its
# tests and clang-tidy; the sanitizer build and its tests; the fuzzing run and the packages. A lane
# alone leaves a core idle much of the time (a fuzzing run or the longest test case uses one), so
# the lanes together keep both cores busy. Each step prints one line when it ends; what failed is
# printed last.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh || exit 1
mkdir -p build
rm -f build/*.failed

# Job slots, one per core, shared by the three lanes' builds (scripts/job-slot.sh is the compiler
# and linker launcher of every build configured from here): each lane's ninja starts as many jobs as
# it would alone, and those beyond the machine's cores wait for a slot instead of slowing the others
# down. Compilers sharing a core spend a fifth more processor time than the same compiles in turn.
slots=$(mktemp -d)
mkfifo "$slots/slots"
# A pipe keeps its bytes only while a process holds it open; this one does, and nothing that the
# tests start inherits it.
sleep infinity <>"$slots/slots" &
holder=$!
trap 'kill "$holder"; rm -rf "$slots"' EXIT
printf %"$(nproc)"s '' >"$slots/slots"
export BREVAKI_JOB_SLOTS=$slots/slots
export CMAKE_CXX_COMPILER_LAUNCHER=$PWD/scripts/job-slot.sh
export CMAKE_CXX_LINKER_LAUNCHER=$PWD/scripts/job-slot.sh

# step NAME COMMAND...: runs COMMAND with its output in build/NAME.log, and prints whether it passed,
# its time and the processor time it took (user and system, of every process it started).
step() {
  local name=$1 outcome=passed times
  shift
  times=$({ TIMEFORMAT='%0R s, processor %0U s + %0S s'; time "$@" >"build/$name.log" 2>&1; } 2>&1) ||
    outcome=FAILED
  [[ $outcome == passed ]] || touch "build/$name.failed"
  echo "$name: $outcome ($times)"
}

{
  step fuzz scripts/fuzz.sh --brief
  step package tests/package/package_test.sh
} &
lanes=($!)
{
  step check cmake --workflow --preset check
  step tidy cmake --workflow --preset tidy
} &
lanes+=($!)
step check-asan cmake --workflow --preset check-asan &
lanes+=($!)
# The lanes only: the slots' holder runs until the end.
wait "${lanes[@]}"

# ctest lists the tests that skipped themselves after its summary; repeat the summaries last.
echo
grep -h -E '^[0-9]+% tests passed' build/check.log build/check-asan.log
tail -n 1 build/package.log
status=0
for failed in build/*.failed; do
  [[ -e $failed ]] || continue
  status=1
  log=${failed%.failed}.log
  echo
  echo "$(basename "${failed%.failed}") FAILED; its whole output is in $log. What failed:"
  # Compiler and clang-tidy findings, ctest's list of failed tests with GoogleTest's failures, a
  # fuzz target's failing input, and the other scripts' FAIL lines; else the end of the log.
  pattern='error:|\[  FAILED  \]|\(Failed\)|\*\*\*|broken promise|Base64:|SUMMARY|^FAIL'
  if grep -q -E "$pattern" "$log"; then
    grep -E "$pattern" "$log" | head -n 60
  else
    tail -n 15 "$log"
  fi
done
exit $status
