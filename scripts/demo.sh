#!/usr/bin/env bash
# Builds the release program and runs it on a copy of the example file.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --workflow --preset release >/dev/null
brevaki=build/release/brevaki
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/app.ini "$work/app.ini"

set -x
"$brevaki" --version
"$brevaki" --get "$work/app.ini"
"$brevaki" --get --format=sh "$work/app.ini" server
"$brevaki" --verbose --set "$work/app.ini" server timeout 60 --set "$work/app.ini" cache size 64
"$brevaki" --list --set "$work/app.ini" database pool 16
"$brevaki" --del "$work/app.ini" server host
cat "$work/app.ini"
