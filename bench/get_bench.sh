#!/usr/bin/env bash
# Times brevaki --get on 10 MB and 100 MB files against merely reading them (wc -l, cat), so that
# the cost of loading and printing shows as a ratio to the cost of the bytes themselves.
#
# Usage: bench/get_bench.sh [path/to/brevaki]   (default build/release/brevaki; this script builds
# nothing: cmake --workflow --preset release)
set -euo pipefail

binary=${1:-build/release/brevaki}
if [[ ! -x $binary ]]; then
  echo "no program at $binary; build it with: cmake --workflow --preset release" >&2
  exit 1
fi
runs=3

dir=$(mktemp -d /tmp/brevaki-get-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT

# Writes an INI file of about `megabytes` MB: two global parameters, then sections of twenty
# parameters each. Prints the name of the last section.
generate() {
  local file=$1 megabytes=$2
  awk -v target=$((megabytes * 1024 * 1024)) -v file="$file" 'BEGIN {
    size = 0
    line = "; generated for the --get benchmark\nglobal = 1\nshared = yes\n"
    printf "%s", line > file; size += length(line)
    for (s = 0; size < target; s++) {
      line = sprintf("\n[section%d]\n", s); printf "%s", line > file; size += length(line)
      for (p = 0; p < 20; p++) {
        line = sprintf("param%02d = value %d of section %d\n", p, p, s)
        printf "%s", line > file; size += length(line)
      }
    }
    printf "section%d\n", s - 1
  }'
}

# Prints the best wall-clock time of the command over $runs runs, in nanoseconds; output discarded.
best_time() {
  local best='' start end elapsed
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    elapsed=$((end - start))
    if [[ -z $best || $elapsed -lt $best ]]; then best=$elapsed; fi
  done
  echo "$best"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
millis() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e6 }'; }

printf '%-8s %-40s %10s %8s %8s\n' size command ms x_cat x_wc
for megabytes in 10 100; do
  file=$dir/f$megabytes.ini
  last_section=$(generate "$file" "$megabytes")
  cat "$file" >/dev/null  # every timing below starts from a warm page cache

  answer=$("$binary" --get "$file" "$last_section" param19)
  expected="value 19 of section ${last_section#section}"
  if [[ $answer != "$expected" ]]; then
    echo "wrong answer from $binary: \"$answer\", expected \"$expected\"" >&2
    exit 1
  fi

  t_cat=$(best_time cat "$file")
  t_wc=$(best_time wc -l "$file")
  t_one=$(best_time "$binary" --get "$file" "$last_section" param19)
  t_lines=$(best_time "$binary" --get --format=lines "$file")

  size="$(($(stat -c %s "$file") / 1024 / 1024)) MB"
  for row in "cat:$t_cat" "wc -l:$t_wc" "--get <last section> param19:$t_one" \
             "--get --format=lines:$t_lines"; do
    name=${row%:*}
    ns=${row##*:}
    printf '%-8s %-40s %10s %8s %8s\n' "$size" "$name" "$(millis "$ns")" "$(ratio "$ns" "$t_cat")" \
      "$(ratio "$ns" "$t_wc")"
  done
done
