#!/usr/bin/env bash
# Installs the Debian packages that building and testing brevaki needs, when any is missing.
set -euo pipefail

packages=(g++ cmake ninja-build libgtest-dev
          clang libclang-rt-14-dev clang-tidy dash bash
          mandoc groff-base zsh jq python3
          git samba-common-bin php-cli systemd
          acl attr e2fsprogs util-linux patch diffutils ansible-core ansible
          puppet puppet-module-puppetlabs-inifile)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

command="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "brevaki needs these packages; run as root:" >&2
  echo "  $command" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
