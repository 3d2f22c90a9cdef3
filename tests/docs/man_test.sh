#!/usr/bin/env bash
# Lints the manual page with mandoc and groff, and keeps the usage text, the manual page and the
# README's option table from drifting apart: the same options, output formats and ini options in
# each, and the manual page naming the program's version.
# Usage: man_test.sh BREVAKI_PROGRAM
set -uo pipefail
program=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
man_page=$source_dir/docs/brevaki.1
readme=$source_dir/README.md
for tool in mandoc groff; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
failures=0
fail() {
  printf 'FAIL: %s\n' "$*"
  failures=$((failures + 1))
}

lint=$(mandoc -T lint "$man_page" 2>&1) || fail "mandoc -T lint:"$'\n'"$lint"
[[ -z $lint ]] || fail "mandoc -T lint:"$'\n'"$lint"
lint=$(groff -man -ww -z "$man_page" 2>&1) || fail "groff -man -ww -z:"$'\n'"$lint"
[[ -z $lint ]] || fail "groff -man -ww -z:"$'\n'"$lint"

usage=$("$program" --help)
# The manual page's text with its escapes for "-" and "\" undone.
man_text=$(sed 's/\\-/-/g; s/\\e/\\/g' "$man_page")

# man_section NAME: the lines of one .SH section of the manual page.
man_section() {
  awk -v name="$1" '/^\.SH / { inside = ($0 == ".SH " name); next } inside' <<<"$man_text"
}
# The words that each .TP paragraph of a man section stands for: the line after each .TP.
man_tags() {
  man_section "$1" | awk 'tp { print; tp = 0 } /^\.TP/ { tp = 1 }'
}
sorted() { LC_ALL=C sort -u; }

# compare WHAT USAGE MAN README: the three lists must be equal.
compare() {
  local what=$1 from_usage=$2 from_man=$3 from_readme=$4
  [[ -n $from_usage ]] || fail "no $what found in the usage text"
  [[ $from_man == "$from_usage" ]] ||
    fail "$what: manual page"$'\n'"$from_man"$'\n'"  usage text"$'\n'"$from_usage"
  [[ $from_readme == "$from_usage" ]] ||
    fail "$what: README"$'\n'"$from_readme"$'\n'"  usage text"$'\n'"$from_usage"
}

# Long options: the lines of the usage text's option list, the .TP tags of OPTIONS, the first
# column of the README's option table.
readme_table=$(awk '/^\| option \| meaning \|/ { inside = 1; next } inside && !/^\|/ { exit }
                    inside' "$readme")
compare "long options" \
  "$(sed -n 's/^  \(--[a-z-]*\).*/\1/p' <<<"$usage" | sorted)" \
  "$(man_tags OPTIONS | grep -o -- '--[a-z-]*' | sorted)" \
  "$(awk -F'|' 'NR > 1 { print $2 }' <<<"$readme_table" | grep -o -- '--[a-z-]*' | sorted)"

# Output formats: "Formats are ..." in the usage text, the .TP tags of OUTPUT FORMATS (the
# default format aside), the `--format` row of the README.
compare "output formats" \
  "$(sed -n "s/.*Formats are //p" <<<"$usage" | tr ',' '\n' | tr -d "'" | sorted)" \
  "$(man_tags "OUTPUT FORMATS" | sed -n 's/^\.B //p' | sorted)" \
  "$(grep -- '--format=' <<<"$readme_table" | awk -F'|' '{ print $3 }' | grep -o '`[a-z]*`' |
     tr -d '`' | sorted)"

# Ini options: the quoted names of the usage text, the .TP tags of INI OPTIONS, the
# `--ini-options` row of the README.
compare "ini options" \
  "$(sed -n "s/^ *'\([a-z]*\)':.*/\1/p" <<<"$usage" | sorted)" \
  "$(man_tags "INI OPTIONS" | sed -n 's/^\.B //p' | sorted)" \
  "$(grep -- '--ini-options=' <<<"$readme_table" | awk -F'|' '{ print $3 }' |
     grep -o '`[a-z]*`' | tr -d '`' | sorted)"

version=$("$program" --version)
grep -q "^\.TH BREVAKI 1 [^ ]* \"$version\" " "$man_page" ||
  fail "the manual page's .TH line does not name \"$version\": $(head -n 1 "$man_page")"

if ((failures > 0)); then
  echo "$failures manual page check(s) failed"
  exit 1
fi
echo "manual page: lint clean, usage text, manual page and README agree"
