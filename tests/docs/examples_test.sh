#!/usr/bin/env bash
# Runs every shell example of README.md and docs/*.md and compares what it prints.
#
# An example is a fenced code block marked "console": lines that begin with "$ " are commands
# ("> " continues one), the lines after a command are what it prints, standard error included.
# Each block runs in bash, in a fresh copy of examples/, with the program under test first on
# PATH; its commands share one shell. Any other code block that shows a brevaki command line is
# refused, so that no example escapes the test.
# Usage: examples_test.sh BREVAKI_PROGRAM
set -uo pipefail
program=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$program" "$work/bin/brevaki"
for tool in jq python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
failures=0
blocks=0

# split_blocks FILE DIR: writes each console block of FILE to DIR/NNN.<first line number>, and
# prints the line numbers of other code blocks, fenced or indented, that hold a brevaki command
# line (a synopsis line, with "[OPTION]...", is none).
split_blocks() {
  awk -v dir="$2" '
    function is_command(line) {
      return line ~ /^[ \t]*(\$ )?brevaki / && line !~ /\[OPTION\]/
    }
    function end_indented() {
      if (indented_command) print indented_start
      in_indented = 0; indented_command = 0
    }
    /^```/ {
      if (!fenced) {
        end_indented()
        fenced = 1; start = NR; info = substr($0, 4); text = ""; command = 0; next
      }
      fenced = 0
      if (info == "console") {
        count++
        printf "%s", text > sprintf("%s/%03d.%d", dir, count, start + 1)
      } else if (command) {
        print start
      }
      next
    }
    fenced { text = text $0 "\n"; if (is_command($0)) command = 1; next }
    /^    / && (in_indented || blank) {
      if (!in_indented) indented_start = NR
      in_indented = 1
      if (is_command(substr($0, 5))) indented_command = 1
      next
    }
    { end_indented(); blank = ($0 == "") }
    END { end_indented() }
  ' "$1"
}

# transcript_script BLOCK: a bash script that prints the block's prompt lines and runs each
# command after them, so that its output follows them as in the block.
transcript_script() {
  local line pending=
  echo 'exec 2>&1'
  while IFS= read -r line; do
    if [[ $line == '$ '* || ( $line == '> '* && -n $pending ) ]]; then
      # A new command: the one before it has printed all it prints.
      [[ $line == '> '* ]] || { printf '%s' "$pending"; pending=; }
      printf 'printf "%%s\\n" %q\n' "$line"
      pending+=${line:2}$'\n'
    else
      printf '%s' "$pending"
      pending=
    fi
  done < "$1"
  printf '%s' "$pending"
}

shopt -s nullglob
for document in "$source_dir/README.md" "$source_dir"/docs/*.md; do
  name=${document#"$source_dir/"}
  dir=$work/blocks/$name
  mkdir -p "$dir"
  while read -r line_number; do
    echo "FAIL: $name:$line_number: a brevaki command outside a console block is not tested"
    failures=$((failures + 1))
  done < <(split_blocks "$document" "$dir")
  for block in "$dir"/*; do
    [[ -e $block ]] || continue
    blocks=$((blocks + 1))
    run=$work/run
    rm -rf "$run"
    cp -R "$source_dir/examples" "$run"
    transcript_script "$block" > "$work/script"
    (cd "$run" && PATH=$work/bin:$PATH HOME=$run bash "$work/script" </dev/null > "$work/actual")
    if ! diff -u --label "$name:${block##*.} as written" --label "as run" \
         "$block" "$work/actual"; then
      failures=$((failures + 1))
    fi
  done
done

if ((failures > 0)); then
  echo "$failures example(s) failed"
  exit 1
fi
((blocks > 0)) || { echo "FAIL: no console examples found"; exit 1; }
echo "examples: all $blocks console blocks print what they show"
