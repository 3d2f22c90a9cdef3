#!/usr/bin/env bash
# Installs a build tree under a prefix with a blank in it, and under another prefix with DESTDIR,
# and checks that exactly the expected files land where bash-completion, zsh and man look.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Every file an install puts under its prefix, the same list as the packages' (one a line).
expected_files=$(<"$source_dir/tests/install/installed_files.txt")

# check_tree ROOT: the installed files below ROOT, and what each of them holds.
check_tree() {
  local root=$1 files
  files=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
  [[ $files == "$expected_files" ]] || fail "files under $root:"$'\n'"$files"
  [[ -x $root/bin/brevaki ]] || fail "$root/bin/brevaki is not executable"
  [[ $("$root/bin/brevaki" --version) == "$("$build/brevaki" --version)" ]] ||
    fail "$root/bin/brevaki --version"
  gzip -dc "$root/share/man/man1/brevaki.1.gz" | cmp -s - "$source_dir/docs/brevaki.1" ||
    fail "the installed manual page differs from docs/brevaki.1"
  cmp -s "$root/share/bash-completion/completions/brevaki" "$source_dir/completions/brevaki.bash" ||
    fail "the installed bash completion differs"
  cmp -s "$root/share/zsh/vendor-completions/_brevaki" "$source_dir/completions/brevaki.zsh" ||
    fail "the installed zsh completion differs"
  # What bash-completion does when brevaki is first completed: source the file named after it.
  [[ $(bash -c 'source "$1" && complete -p brevaki' bash \
       "$root/share/bash-completion/completions/brevaki") == "complete -F _brevaki brevaki" ]] ||
    fail "the installed bash completion does not register itself"
  diff -r -x __pycache__ "$root/share/brevaki/ansible/ansible_collections" \
    "$source_dir/integrations/ansible/ansible_collections" >/dev/null ||
    fail "the installed Ansible collection differs"
  diff -r "$root/share/brevaki/puppet/brevaki" "$source_dir/integrations/puppet/brevaki" >/dev/null ||
    fail "the installed Puppet module differs"
  # compinit picks up files that begin with this line.
  [[ $(head -n 1 "$root/share/zsh/vendor-completions/_brevaki") == "#compdef brevaki" ]] ||
    fail "the installed zsh completion lacks its #compdef line"
}

prefix="$work/my prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
check_tree "$prefix"

DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/brevaki >/dev/null
[[ ! -e /opt/brevaki ]] || fail "DESTDIR was ignored: /opt/brevaki exists"
check_tree "$work/stage/opt/brevaki"

if ((failures > 0)); then
  echo "$failures install check(s) failed"
  exit 1
fi
echo "install tree: all checks passed"
