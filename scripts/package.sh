#!/usr/bin/env bash
# Builds the release program and packs it as brevaki_<version>_<arch>.deb and
# brevaki-<version>-Linux.tar.gz in build/release, from a fresh clone. Prints the two paths.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
mkdir -p build
if ! cmake --workflow --preset package > build/package-build.log 2>&1; then
  cat build/package-build.log >&2
  exit 1
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
ls "build/release/brevaki_${version}_$(dpkg --print-architecture).deb" \
   "build/release/brevaki-${version}-Linux.tar.gz"
