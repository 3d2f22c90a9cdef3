#!/bin/sh
# Times a large --merge against a --get on the same 10 MB file and prints the ratio. A merge that
# is linear in file plus input costs a small multiple of the parse that --get does; a step that is
# not linear shows as a ratio far above that.
#
# Usage: bench/merge_bench.sh [path/to/brevaki]   (default build/release/brevaki;
#        build it with: cmake --workflow --preset release)
set -eu

brevaki=${1:-build/release/brevaki}
if [ ! -x "$brevaki" ]; then
  echo "no program at $brevaki (cmake --workflow --preset release)" >&2
  exit 1
fi
case $brevaki in /*) ;; *) brevaki=$PWD/$brevaki ;; esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The file: 5,000 sections of 50 parameters, about 10 MB.
awk 'BEGIN {
  for (s = 1; s <= 5000; s++) {
    printf "[section%05d]\n", s
    for (p = 1; p <= 50; p++) printf "param%03d = value %05d %03d padding text\n", p, s, p
    printf "\n"
  }
}' >f.ini

# The input: 100,000 parameters over 10,000 sections, 10 each. The first 5,000 sections are in the
# file (half of their parameters replace a value, half are new); the other 5,000 are new sections.
awk 'BEGIN {
  for (s = 1; s <= 10000; s++) {
    printf "[section%05d]\n", s
    for (p = 1; p <= 10; p++) {
      if (s <= 5000 && p <= 5) printf "param%03d = merged %05d %03d\n", p * 10, s, p
      else printf "extra%03d = merged %05d %03d\n", p, s, p
    }
  }
}' >input.ini

now() { date +%s.%N; }

# Seconds that the command given as arguments takes.
elapsed() {
  start=$(now)
  "$@"
  end=$(now)
  echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}

cp f.ini get.ini
get_time=$(elapsed sh -c '"$0" --get get.ini section02500 param040 >/dev/null' "$brevaki")

cp f.ini merge.ini
merge_time=$(elapsed sh -c '"$0" --merge merge.ini <input.ini' "$brevaki")

sections=$("$brevaki" --get merge.ini | wc -l)
echo "file:   $(wc -c <f.ini) bytes, $(grep -c '=' f.ini) parameters"
echo "input:  $(wc -c <input.ini) bytes, $(grep -c '=' input.ini) parameters"
echo "merged: $(wc -c <merge.ini) bytes, $sections sections"
echo "get:    ${get_time} s"
echo "merge:  ${merge_time} s"
echo "$merge_time $get_time" | awk '{ printf "ratio:  %.1f\n", $1 / $2 }'
