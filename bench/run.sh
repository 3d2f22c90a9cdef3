#!/usr/bin/env bash
# The benchmark suite: generates INI files of 1 KB to 100 MB and merge inputs, times every scenario
# with hyperfine (medians) side by side with the floors that do the same amount of reading and
# writing (/bin/true, cat, wc -l, an atomic replace of the same bytes), takes the peak RSS with GNU
# time, and prints one markdown table with the ratio of each figure to its goal.
#
# Usage: bench/run.sh [--before=PROGRAM] [--runs=N] [--keep] [PROGRAM]
#   PROGRAM         the brevaki to measure (default build/release/brevaki, built by
#                   cmake --workflow --preset release)
#   --before=PATH   a second brevaki measured in the same run, for a before/after comparison; the
#                   suite also checks that both give the same output and files
#   --runs=N        timing runs for the large files (default 5; small files get more)
#   --keep          keep the generated files and the hyperfine exports (printed at the end)
#
# It needs hyperfine, GNU time and a C compiler; as root it installs the first two with apt-get,
# otherwise it prints the command. Results depend on the machine and its load: compare figures of
# one run only.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
after=
before=
runs=5
keep=false
for argument in "$@"; do
  case $argument in
    --before=*) before=${argument#--before=} ;;
    --runs=*) runs=${argument#--runs=} ;;
    --keep) keep=true ;;
    -*) echo "unknown option: $argument" >&2; exit 2 ;;
    *) after=$argument ;;
  esac
done
after=${after:-$here/../build/release/brevaki}
for program in "$after" ${before:+"$before"}; do
  if [[ ! -x $program ]]; then
    echo "no program at $program; build it with: cmake --workflow --preset release" >&2
    exit 1
  fi
done
after=$(realpath "$after")
[[ -n $before ]] && before=$(realpath "$before")

missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
[[ -x /usr/bin/time ]] && /usr/bin/time -f %M true >/dev/null 2>&1 || missing+=(time)
command -v jq >/dev/null || missing+=(jq)
if ((${#missing[@]} > 0)); then
  if [[ $(id -u) == 0 ]]; then
    apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "missing: ${missing[*]}; install with: sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

work=$(mktemp -d /tmp/brevaki-bench.XXXXXX)
if [[ $keep == false ]]; then trap 'rm -rf "$work"' EXIT; fi
cc -O2 -o "$work/gen_ini" "$here/gen_ini.c"
cc -O2 -o "$work/atomic_replace" "$here/atomic_replace.c"

kib=1024
mib=$((1024 * 1024))
echo "generating files in $work ..." >&2
"$work/gen_ini" file $kib >"$work/f1k.ini"
for mb in 1 10 100; do "$work/gen_ini" file $((mb * mib)) >"$work/f${mb}m.ini"; done
"$work/gen_ini" merge $mib 10000 >"$work/m1m.ini"
"$work/gen_ini" merge $((10 * mib)) 100000 >"$work/m10m.ini"

# 1,000 --set operations spread over the sections of a file, one per section where it has enough.
write_sets() {
  local file=$1 sections
  sections=$(grep -c '^\[section' "$file")
  awk -v sections="$sections" -v file="$file" 'BEGIN {
    for (i = 0; i < 1000; i++) {
      printf "--set\n%s\nsection%06d\nhost_port\nset by operation %d\n", file, int(i * sections / 1000), i
    }
  }' >"${file%.ini}.sets"
}
for mb in 1 10; do
  cp "$work/f${mb}m.ini" "$work/w${mb}m.ini"
  write_sets "$work/w${mb}m.ini"
done
cat "$work"/*.ini >/dev/null  # every timing below starts from a warm page cache

declare -A median rss
status=0

# time_scenario KEY RUNS PREPARE [NAME COMMAND]...
# Runs hyperfine on every named command (a command line for sh) and records medians in ms and
# peak RSS in MB under KEY/NAME. PREPARE (may be empty) runs before every timing run and before
# the RSS run.
time_scenario() {
  local key=$1 count=$2 prepare=$3
  shift 3
  local arguments=(--style none --warmup 1 --export-json "$work/$key.json")
  if [[ $count == auto ]]; then arguments+=(--min-runs 20); else arguments+=(--runs "$count"); fi
  [[ -n $prepare ]] && arguments+=(--prepare "$prepare")
  local names=() rest=("$@")
  while ((${#rest[@]} > 0)); do
    names+=("${rest[0]}")
    arguments+=(--command-name "${rest[0]}" "${rest[1]}")
    rest=("${rest[@]:2}")
  done
  echo "timing $key: ${names[*]}" >&2
  hyperfine "${arguments[@]}" >/dev/null
  local k=0 name
  rest=("$@")
  while ((${#rest[@]} > 0)); do
    name=${rest[0]}
    median[$key/$name]=$(jq -r ".results[$k].median * 1000" "$work/$key.json")
    [[ -n $prepare ]] && sh -c "$prepare"
    /usr/bin/time -o "$work/rss" -f %M sh -c "exec ${rest[1]}" >/dev/null 2>&1 || true
    rss[$key/$name]=$(awk '{ printf "%.1f", $1 / 1024 }' "$work/rss")
    rest=("${rest[@]:2}")
    k=$((k + 1))
  done
}

# The before and after programs as named commands, the program in place of {}.
programs() {
  local line=$1
  [[ -n $before ]] && printf '%s\0%s\0' before "${line//\{\}/$(printf '%q' "$before")}"
  printf '%s\0%s\0' after "${line//\{\}/$(printf '%q' "$after")}"
}

# Checks that both programs print the same and leave the same file; PREPARE restores the file.
same_result() {
  local key=$1 prepare=$2 line=$3 file=${4:-}
  [[ -z $before ]] && return 0
  local which
  for which in before after; do
    [[ -n $prepare ]] && sh -c "$prepare"
    local program=${!which}
    sh -c "${line//\{\}/$(printf '%q' "$program")}" >"$work/$key.$which.out" 2>&1 || true
    [[ -n $file ]] && cp "$file" "$work/$key.$which.file"
  done
  if ! cmp -s "$work/$key.before.out" "$work/$key.after.out" ||
     { [[ -n $file ]] && ! cmp -s "$work/$key.before.file" "$work/$key.after.file"; }; then
    echo "DIFFERENT RESULT in $key: before and after disagree" >&2
    status=1
  fi
}

scenario() {
  local key=$1 count=$2 prepare=$3 line=$4 file=$5
  shift 5
  same_result "$key" "$prepare" "$line" "$file"
  local named=()
  mapfile -d '' named < <(programs "$line")
  time_scenario "$key" "$count" "$prepare" "$@" "${named[@]}"
}

q() { printf '%q' "$1"; }

f1k=$(q "$work/f1k.ini")
scenario get1k auto '' "{} --get $f1k bench.tail target" '' true /bin/true

for mb in 10 100; do
  f=$(q "$work/f${mb}m.ini")
  w=$(q "$work/w.ini")
  n=$([[ $mb == 100 ]] && echo "$runs" || echo $((runs * 2)))
  restore="cp $f $w && sync $w"
  scenario get$mb "$n" '' "{} --get $f bench.tail target" '' "wc -l" "wc -l $f" cat "cat $f"
  scenario list$mb "$n" '' "{} --get --format=lines $f" '' cat "cat $f"
  scenario set$mb "$n" "$restore" "{} --set $w bench.tail target changed" "$work/w.ini" \
    replace "$work/atomic_replace $w"
  scenario add$mb "$n" "$restore" "{} --set $w bench.new key value" "$work/w.ini" \
    replace "$work/atomic_replace $w"
  scenario del$mb "$n" "$restore" "{} --del $w bench.tail target" "$work/w.ini" \
    replace "$work/atomic_replace $w"
done

for mb in 1 10; do
  f=$(q "$work/f${mb}m.ini")
  w=$(q "$work/w.ini")
  m=$(q "$work/m${mb}m.ini")
  restore="cp $f $w && sync $w"
  scenario merge$mb $((runs * 2)) "$restore" "{} --merge $w < $m" "$work/w.ini" \
    replace "$work/atomic_replace $w"
  # The same file name as the operations name, so that they apply.
  wm=$(q "$work/w${mb}m.ini")
  restore_sets="cp $f $wm && sync $wm"
  sets=$(tr '\n' '\0' <"$work/w${mb}m.sets" | xargs -0 printf '%q ')
  scenario sets$mb $((runs * 2)) "$restore_sets" "{} $sets" "$work/w${mb}m.ini" \
    one_set_before "${before:-$after} --set $wm section000000 host_port once" \
    one_set_after "$after --set $wm section000000 host_port once"
done

# --- the table ---

size_mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1048576 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b == 0) print "-"; else printf "%.2f", a / b }'; }
ms() { awk -v v="$1" 'BEGIN { if (v == "") print "-"; else if (v < 10) printf "%.2f", v; else printf "%.0f", v }'; }
verdict() { awk -v v="$1" -v limit="$2" 'BEGIN { if (v == "-" || v == "") print "-"; else print (v <= limit ? "yes" : "**no**") }'; }

# Peer figures reported with the goals (not re-measured here), as multiples of the floor that was
# measured beside them then: scaled by our own floor they give the time the peer would take here.
confget_per_wc=$(awk 'BEGIN { printf "%.3f", 204 / 28 }')
gitlist_per_cat=$(awk 'BEGIN { printf "%.3f", 694 / 22 }')

f100=$(size_mb "$work/f100m.ini")
echo
echo "### Timings (hyperfine medians, ms) and peak RSS (MB)"
echo
echo "| scenario | floor | floor ms | before ms | after ms | before / floor | after / floor | RSS before | RSS after |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|"
row() {
  local title=$1 key=$2 floor=$3
  local f=${median[$key/$floor]:-} b=${median[$key/before]:-} a=${median[$key/after]:-}
  echo "| $title | $floor | $(ms "$f") | $(ms "$b") | $(ms "$a") | $(ratio "$b" "$f") | $(ratio "$a" "$f") | ${rss[$key/before]:--} | ${rss[$key/after]:--} |"
}
row "get, 1 KB" get1k true
for mb in 10 100; do
  row "get near the end, $mb MB" get$mb "wc -l"
  row "list everything, $mb MB" list$mb cat
  row "set near the end, $mb MB" set$mb replace
  row "add in a new section, $mb MB" add$mb replace
  row "delete near the end, $mb MB" del$mb replace
done
for mb in 1 10; do
  row "merge $((mb * 10000)) parameters, $mb MB" merge$mb replace
  echo "| 1,000 --set in one run, $mb MB | one --set | $(ms "${median[sets$mb/one_set_after]}") | $(ms "${median[sets$mb/before]:-}") | $(ms "${median[sets$mb/after]}") | $(ratio "${median[sets$mb/before]:-}" "${median[sets$mb/one_set_before]:-}") | $(ratio "${median[sets$mb/after]}" "${median[sets$mb/one_set_after]}") | ${rss[sets$mb/before]:--} | ${rss[sets$mb/after]:--} |"
done

echo
echo "### Goals (after; the 100 MB file is $f100 MB)"
echo
echo "| goal | limit | before | after | met |"
echo "|---|---:|---:|---:|---|"
goal() {
  local title=$1 limit=$2 b=$3 a=$4
  echo "| $title | $limit | $b | $a | $(verdict "$a" "$limit") |"
}
goal "get 1 KB / \`/bin/true\`" 1.1 "$(ratio "${median[get1k/before]:-}" "${median[get1k/true]}")" \
  "$(ratio "${median[get1k/after]}" "${median[get1k/true]}")"
goal "get 100 MB / \`wc -l\`" 3 "$(ratio "${median[get100/before]:-}" "${median[get100/wc -l]}")" \
  "$(ratio "${median[get100/after]}" "${median[get100/wc -l]}")"
confget_here=$(awk -v w="${median[get100/wc -l]}" -v k="$confget_per_wc" 'BEGIN { print w * k }')
goal "get 100 MB / confget (reported $confget_per_wc × \`wc -l\`, here $(ms "$confget_here") ms)" 1 \
  "$(ratio "${median[get100/before]:-}" "$confget_here")" "$(ratio "${median[get100/after]}" "$confget_here")"
rss_limit() { awk -v s="$f100" -v k="$1" 'BEGIN { printf "%.1f", k * s + 8 }'; }
goal "get 100 MB peak RSS, MB" "$(rss_limit 1.2)" "${rss[get100/before]:--}" "${rss[get100/after]}"
git_here=$(awk -v c="${median[list100/cat]}" -v k="$gitlist_per_cat" 'BEGIN { print c * k }')
goal "list 100 MB / \`git config --list\` (reported $gitlist_per_cat × \`cat\`, here $(ms "$git_here") ms)" 0.5 \
  "$(ratio "${median[list100/before]:-}" "$git_here")" "$(ratio "${median[list100/after]}" "$git_here")"
for op in set add del; do
  goal "$op 100 MB / atomic replace" 1.5 "$(ratio "${median[${op}100/before]:-}" "${median[${op}100/replace]}")" \
    "$(ratio "${median[${op}100/after]}" "${median[${op}100/replace]}")"
  goal "$op 100 MB peak RSS, MB" "$(rss_limit 2)" "${rss[${op}100/before]:--}" "${rss[${op}100/after]}"
done
goal "merge 100,000 into 10 MB / atomic replace" 3 \
  "$(ratio "${median[merge10/before]:-}" "${median[merge10/replace]}")" \
  "$(ratio "${median[merge10/after]}" "${median[merge10/replace]}")"
goal "1,000 --set on 10 MB / one --set" 1.5 \
  "$(ratio "${median[sets10/before]:-}" "${median[sets10/one_set_before]:-}")" \
  "$(ratio "${median[sets10/after]}" "${median[sets10/one_set_after]}")"
for scenario_key in get list set add del; do
  goal "growth of $scenario_key, 10 MB to 100 MB" 11 \
    "$(ratio "${median[${scenario_key}100/before]:-}" "${median[${scenario_key}10/before]:-}")" \
    "$(ratio "${median[${scenario_key}100/after]}" "${median[${scenario_key}10/after]}")"
done
goal "growth of merge, 1 MB + 10,000 to 10 MB + 100,000" 11 \
  "$(ratio "${median[merge10/before]:-}" "${median[merge1/before]:-}")" \
  "$(ratio "${median[merge10/after]}" "${median[merge1/after]}")"
goal "growth of 1,000 --set, 1 MB to 10 MB" 11 \
  "$(ratio "${median[sets10/before]:-}" "${median[sets1/before]:-}")" \
  "$(ratio "${median[sets10/after]}" "${median[sets1/after]}")"

if [[ $keep == true ]]; then echo; echo "files and hyperfine exports kept in $work"; fi
exit $status
