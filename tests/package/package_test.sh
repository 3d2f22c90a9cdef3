#!/usr/bin/env bash
# Builds the packages from the source tree (scripts/package.sh), then checks the .deb's metadata
# and contents, unpacks it into a temporary root and runs the unpacked program, and checks that
# the .tar.gz holds the same files.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

scripts/package.sh >/dev/null
version=$(sed -n 's/^project(brevaki VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
architecture=$(dpkg --print-architecture)
deb=build/release/brevaki_${version}_${architecture}.deb
tarball=build/release/brevaki-${version}-Linux.tar.gz
[[ -f $deb ]] || { echo "FAIL: no $deb"; exit 1; }
[[ -f $tarball ]] || { echo "FAIL: no $tarball"; exit 1; }

# Metadata.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == brevaki ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$architecture" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == utils ]] || fail "Section: $(field Section)"
[[ $(field Priority) == optional ]] || fail "Priority: $(field Priority)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
description=$(field Description)
[[ $(head -n 1 <<<"$description") == "read and edit INI configuration files from shell scripts" ]] ||
  fail "short description: $(head -n 1 <<<"$description")"
[[ $(wc -l <<<"$description") -ge 3 ]] || fail "no long description"
if awk 'length > 80' <<<"$description" | grep -q .; then fail "description lines over 80 columns"; fi
for relation in Depends Pre-Depends Recommends; do
  [[ -z $(field "$relation") ]] || fail "$relation: $(field "$relation")"
done

# Contents: exactly these files, the same in both packages.
expected_files=$(<tests/install/installed_files.txt)
root=$work/root
dpkg-deb -x "$deb" "$root"
files=$(cd "$root/usr" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[[ $files == "$expected_files" ]] || fail "files in the .deb under /usr:"$'\n'"$files"
[[ -z $(cd "$root" && find . ! -type d ! -path './usr/*') ]] || fail "files outside /usr"
mkdir "$work/tar"
tar -xzf "$tarball" -C "$work/tar"
tree=$work/tar/brevaki-${version}-Linux
files=$(cd "$work/tar" && find . ! -type d | sed "s|^\./brevaki-${version}-Linux/||" | LC_ALL=C sort)
[[ $files == "$expected_files" ]] || fail "files in the .tar.gz:"$'\n'"$files"
while read -r file; do
  cmp -s "$root/usr/$file" "$tree/$file" || fail "$file differs between the .deb and the .tar.gz"
done <<<"$expected_files"

# The unpacked files.
[[ $("$root/usr/bin/brevaki" --version) == "brevaki $version" ]] || fail "unpacked --version"
printf '[s]\nk = v\n' > "$work/a.ini"
[[ $("$root/usr/bin/brevaki" --get --format=json "$work/a.ini") == '{"s":{"k":"v"}}' ]] ||
  fail "the unpacked program does not read a file"
if readelf --program-headers "$root/usr/bin/brevaki" | grep -q INTERP; then
  fail "the program is linked dynamically"
fi
gzip -dc "$root/usr/share/man/man1/brevaki.1.gz" | cmp -s - docs/brevaki.1 ||
  fail "the packed manual page differs from docs/brevaki.1"
cmp -s "$root/usr/share/bash-completion/completions/brevaki" completions/brevaki.bash ||
  fail "the packed bash completion differs"
cmp -s "$root/usr/share/zsh/vendor-completions/_brevaki" completions/brevaki.zsh ||
  fail "the packed zsh completion differs"
diff -r "$root/usr/share/brevaki/puppet/brevaki" integrations/puppet/brevaki >/dev/null ||
  fail "the packed Puppet module differs"

if ((failures > 0)); then
  echo "$failures package check(s) failed"
  exit 1
fi
echo "packages: all checks passed ($deb, $tarball)"
