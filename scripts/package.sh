#!/usr/bin/env bash
# Builds the release program and packs it as brevaki_<version>_<arch>.deb and
# brevaki-<version>-Linux.tar.gz in build/release, from a fresh clone. Prints the two paths.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --workflow --preset package >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
ls "build/release/brevaki_${version}_$(dpkg --print-architecture).deb" \
   "build/release/brevaki-${version}-Linux.tar.gz"
