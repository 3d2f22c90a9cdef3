#!/usr/bin/env bash
# Runs a command in one of the job slots that scripts/test.sh shares out among its lanes, one per
# core: waits until a slot is free, holds it while the command runs, and exits with the command's
# status. test.sh makes it the compiler and linker launcher of every build it configures, so that
# its three lanes, each running a build with ninja's own job count, compile no more at a time than
# the machine has cores. Several compilers per core each take longer, in processor time too, than
# the same compiles one after another: they keep pushing each other's data out of the caches.
#
#   BREVAKI_JOB_SLOTS=FIFO job-slot.sh COMMAND [ARGUMENT]...
#
# FIFO is a named pipe that holds one byte per free slot, as GNU make's job server does: a slot is
# taken by reading a byte, which waits without using the processor while there is none, and given
# back by writing it. Without BREVAKI_JOB_SLOTS (a build configured by test.sh, run by hand later)
# the command runs at once.
set -uo pipefail

slots=${BREVAKI_JOB_SLOTS-}
[[ -n $slots && -p $slots ]] || exec "$@"

# Read and write, so that opening it never waits for the other end.
exec {pipe}<>"$slots" || exec "$@"
read -r -N 1 -u "$pipe" slot || exec "$@"
# The slot goes back however the command ends, interrupted builds included.
trap 'printf %s "$slot" >&"$pipe"' EXIT
"$@" {pipe}>&-
