#!/usr/bin/env bash
# The benchmark suite: generates INI files of 1 KB to 100 MB and merge inputs, times every scenario
# with hyperfine (medians) side by side with the floors that do the same amount of reading and
# writing (/bin/true, wc -l, cat, an atomic replace of the same bytes) and with the peers that do the
# same job (confget, git config, Python's configparser, augtool; GNU diff for --diff), takes the peak
# RSS with GNU time, and prints three markdown tables: the timings, a column per peer, those of
# --diff, and the goals with their ratios.
#
# Usage: bench/run.sh [--before=PROGRAM] [--runs=N] [--quick] [--sizes=MID,LARGE] [--keep] [PROGRAM]
#   PROGRAM            the brevaki to measure (default build/release/brevaki, built by
#                      cmake --workflow --preset release)
#   --before=PATH      a second brevaki measured in the same run, for a before/after comparison; the
#                      suite also checks that both give the same output and files in every scenario
#   --runs=N           timing runs for the large file (default 5; smaller files get more); a peer
#                      that takes seconds runs once
#   --quick            a smoke run that checks the script in a minute or two: files of 1 MB and 2 MB
#                      in place of 10 MB and 100 MB, one run each (its figures say nothing of the
#                      goals)
#   --sizes=MID,LARGE  the two sizes in MB of the get, list and edit files (default 10,100); the
#                      merges go into files of MID/10 and MID MB, with 1,000 and 10,000 parameters
#                      for each MB of MID
#   --keep             keep the generated files and the hyperfine exports (printed at the end)
#
# It needs hyperfine, GNU time, jq, a C compiler and the peers (git, confget, augeas-tools, python3);
# as root it installs what is missing with apt-get, otherwise it prints the command. Results depend
# on the machine and its load: compare figures of one run only, taken on a quiet machine.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
after=
before=
runs=5
mid_mb=10
large_mb=100
quick=false
keep=false
for argument in "$@"; do
  case $argument in
    --before=*) before=${argument#--before=} ;;
    --runs=*) runs=${argument#--runs=} ;;
    --quick) quick=true runs=1 mid_mb=1 large_mb=2 ;;
    --sizes=*,*)
      mid_mb=${argument#--sizes=}
      large_mb=${mid_mb#*,}
      mid_mb=${mid_mb%%,*}
      ;;
    --keep) keep=true ;;
    -*) echo "unknown option: $argument" >&2; exit 2 ;;
    *) after=$argument ;;
  esac
done
for number in "$runs" "$mid_mb" "$large_mb"; do
  if [[ ! $number =~ ^[1-9][0-9]*$ ]]; then
    echo "not a positive whole number: $number" >&2
    exit 2
  fi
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

# Debian's python3 by its path: a python3 found first on PATH may be a version manager's shim, a
# script that would add tens of milliseconds to every start of the peer.
python=/usr/bin/python3
missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
[[ -x /usr/bin/time ]] && /usr/bin/time -f %M true >/dev/null 2>&1 || missing+=(time)
command -v jq >/dev/null || missing+=(jq)
command -v diff >/dev/null || missing+=(diffutils)
command -v cc >/dev/null || missing+=(gcc)
command -v git >/dev/null || missing+=(git)
command -v confget >/dev/null || missing+=(confget)
command -v augtool >/dev/null || missing+=(augeas-tools)
[[ -x $python ]] || missing+=(python3)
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
# Every command runs here, out of any git work tree, so that git config spends no time looking for
# a repository that the benchmark's own checkout would give it.
cd "$work"

kib=1024
mib=$((1024 * 1024))
label() { awk -v m="$1" 'BEGIN { printf "%g MB", m }'; }
thousands() { sed ':a; s/\B[0-9]\{3\}\>/,&/; ta' <<<"$1"; }
small_mb=$(awk -v m="$mid_mb" 'BEGIN { printf "%g", m / 10 }')
small_count=$((1000 * mid_mb))
large_count=$((10000 * mid_mb))
mid=$(label "$mid_mb")
large=$(label "$large_mb")
small=$(label "$small_mb")

echo "generating files in $work ..." >&2
"$work/gen_ini" file $kib >"$work/f1k.ini"
"$work/gen_ini" file $((mid_mb * mib)) >"$work/fmid.ini"
"$work/gen_ini" file $((large_mb * mib)) >"$work/flarge.ini"
"$work/gen_ini" file $((mid_mb * mib / 10)) >"$work/fsmall.ini"
"$work/gen_ini" merge $((mid_mb * mib / 10)) "$small_count" >"$work/msmall.ini"
"$work/gen_ini" merge $((mid_mb * mib)) "$large_count" >"$work/mmid.ini"

# 1,000 --set operations spread over the sections of a file, one per section where it has enough.
write_sets() {
  local file=$1 sections
  sections=$(grep -c '^\[section' "$file")
  awk -v sections="$sections" -v file="$file" 'BEGIN {
    for (i = 0; i < 1000; i++) {
      printf "--set\n%s\nsection%06d\nhost-port\nset by operation %d\n", file, int(i * sections / 1000), i
    }
  }' >"${file%.ini}.sets"
}
for size in small mid; do
  cp "$work/f$size.ini" "$work/w$size.ini"
  write_sets "$work/w$size.ini"
done
cat "$work"/*.ini >/dev/null  # every timing below starts from a warm page cache

declare -A median rss note
status=0

# hyperfine_json KEY NAME INDEX: the median in ms of command INDEX of the export of KEY.
hyperfine_median() { jq -r ".results[$2].median * 1000" "$work/$1.json"; }

# time_scenario KEY RUNS PREPARE [NAME COMMAND]...
# Runs hyperfine on every named command (a command line for sh) and records medians in ms and
# peak RSS in MB under KEY/NAME. PREPARE (may be empty) runs before every timing run and before
# the RSS run; it is one command (see restore), as the commands are where no redirection needs a
# shell: hyperfine then starts them itself, and no estimate of a shell's start, which varies by a
# millisecond or more from run to run, is taken off figures of a few milliseconds.
time_scenario() {
  local key=$1 count=$2 prepare=$3
  shift 3
  local arguments=(--style none --warmup 1 --export-json "$work/$key.json")
  [[ $* == *[\<\>\|]* ]] || arguments+=(--shell=none)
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
    median[$key/$name]=$(hyperfine_median "$key" $k)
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

# The peers of the next scenario. A peer's CHECK is a command line for sh that reads the peer's
# standard output and fails when the peer did not do the job (a peer that fails to parse the file
# may still exit with 0 and print nothing, and would look fast); its figures are used only if the
# check passes.
fast_peers=()  # NAME CHECK COMMAND: timed in the same hyperfine run as the floors and programs
slow_peers=()  # NAME CHECK COMMAND: seconds a run: timed once, in a hyperfine run of its own
peer() { fast_peers+=("$1" "$2" "$3"); }
slow_peer() { slow_peers+=("$1" "$2" "$3"); }
# without KEY NAME WHY: the peer does not take part in scenario KEY; WHY stands in its cell.
without() { note[$1/$2]=$3; }

peer_failed() {
  local key=$1 name=$2
  note[$key/$name]=failed
  echo "PEER FAILED in $key: $name did not do the job; its output and errors:" >&2
  head -c 2000 "$work/$key.$name.out" "$work/$key.$name.err" >&2 || true
  status=1
}

# scenario KEY RUNS PREPARE LINE FILE [FLOOR COMMAND]...
# Times the floors, the fast peers and the programs (LINE with the program in place of {}) in one
# hyperfine run, then each slow peer once; FILE is the file an edit changes (empty for a read).
scenario() {
  local key=$1 count=$2 prepare=$3 line=$4 file=$5
  shift 5
  same_result "$key" "$prepare" "$line" "$file"
  local timed=("$@") name check command
  while ((${#fast_peers[@]} > 0)); do
    name=${fast_peers[0]} check=${fast_peers[1]} command=${fast_peers[2]}
    fast_peers=("${fast_peers[@]:3}")
    [[ -n $prepare ]] && sh -c "$prepare"
    if sh -c "$command" >"$work/$key.$name.out" 2>"$work/$key.$name.err" &&
       sh -c "$check" <"$work/$key.$name.out"; then
      timed+=("$name" "$command")
    else
      peer_failed "$key" "$name"
    fi
  done
  local named=()
  mapfile -d '' named < <(programs "$line")
  time_scenario "$key" "$count" "$prepare" "${timed[@]}" "${named[@]}"
  # A slow peer's one run is also its RSS run: GNU time inside the timed command costs a
  # millisecond against its seconds, and spares a second run of them.
  while ((${#slow_peers[@]} > 0)); do
    name=${slow_peers[0]} check=${slow_peers[1]} command=${slow_peers[2]}
    slow_peers=("${slow_peers[@]:3}")
    echo "timing $key: $name, once" >&2
    local arguments=(--style none --runs 1 --ignore-failure --export-json "$work/$key.$name.json")
    [[ -n $prepare ]] && arguments+=(--prepare "$prepare")
    local output
    output="$(q "$work/$key.$name.out") 2>$(q "$work/$key.$name.err")"
    hyperfine "${arguments[@]}" --command-name "$name" \
      "/usr/bin/time -o $(q "$work/rss") -f %M $command >$output" >/dev/null
    if [[ $(jq -r '.results[0].exit_codes[0]' "$work/$key.$name.json") == 0 ]] &&
       sh -c "$check" <"$work/$key.$name.out"; then
      median[$key/$name]=$(hyperfine_median "$key.$name" 0)
      rss[$key/$name]=$(awk '{ printf "%.1f", $1 / 1024 }' "$work/rss")
    else
      peer_failed "$key" "$name"
    fi
  done
}

q() { printf '%q' "$1"; }
# restore FROM TO: the command that puts a fresh copy of FROM at TO before each run of an edit.
restore() { echo "sh -c $(q "cp $(q "$1") $(q "$2") && sync $(q "$2")")"; }
confget_get() { echo "confget -f $(q "$1") -s bench.tail target"; }
# git reads the dotted header [bench.tail] as section "bench" with subsection "tail", so the name
# is bench.tail.target; the generated text keeps to git's names (see gen_ini.c), so git reads the
# same bytes as every other program here.
git_get() { echo "git config -f $(q "$1") --get bench.tail.target"; }
configparser() { echo "$python $(q "$here/configparser_peer.py") $*"; }
# augtool reads one file through a lens given by a transform, with nothing else loaded (-L -A).
# The Php lens is the general INI lens that reads the generated text whole: parameters before the
# first section header, comments with "#" and ";", "=" with or without spaces.
augtool_cmd() {
  local file=$1
  shift
  local arguments
  arguments=$(printf ' %q' "$@")
  echo "augtool -L -A --transform $(q "Php.lns incl $file")$arguments"
}
# augtool loads about 1 MB a second and takes 18 times the file in memory, and an edit costs eight
# times a read (a minute and a half at 10 MB): minutes above this size.
augtool_max_mb=10
value_check="grep -q 'original value'"
# An edit is checked by the peer's own reading of the file it wrote: git indents the line it
# writes, which brevaki reads as the continuation of the line before.
changed_check() { echo "$1 | grep -q 'changed\$'"; }

f1k=$(q "$work/f1k.ini")
peer confget "$value_check" "$(confget_get "$work/f1k.ini")"
peer git "$value_check" "$(git_get "$work/f1k.ini")"
peer configparser "$value_check" "$(configparser get "$f1k" bench.tail target)"
peer augtool "$value_check" "$(augtool_cmd "$work/f1k.ini" get "/files$work/f1k.ini/bench.tail/target")"
scenario get1k "$([[ $quick == true ]] && echo 1 || echo auto)" '' "{} --get $f1k bench.tail target" '' \
  true /bin/true

w=$work/w.ini
for size in mid large; do
  mb_var=${size}_mb
  mb=${!mb_var}
  file=$work/f$size.ini
  f=$(q "$file")
  n=$([[ $size == large ]] && echo "$runs" || echo $((runs * 2)))
  fresh=$(restore "$file" "$w")
  augtool_fits=$((mb <= augtool_max_mb))

  peer confget "$value_check" "$(confget_get "$file")"
  peer git "$value_check" "$(git_get "$file")"
  slow_peer configparser "$value_check" "$(configparser get "$f" bench.tail target)"
  if ((augtool_fits)); then
    slow_peer augtool "$value_check" "$(augtool_cmd "$file" get "/files$file/bench.tail/target")"
  else
    without get$size augtool "skipped (takes minutes)"
  fi
  scenario get$size "$n" '' "{} --get $f bench.tail target" '' "wc -l" "wc -l $f"

  lines=$("$after" --get --format=lines "$file" | wc -l)
  lines_check="test \"\$(wc -l)\" -eq $lines"
  without list$size confget "can't"
  peer git "$lines_check" "git config -f $f --list"
  slow_peer configparser "$lines_check" "$(configparser list "$f")"
  if ((augtool_fits)); then
    slow_peer augtool "$value_check" "$(augtool_cmd "$file" print "/files$file")"
  else
    without list$size augtool "skipped (takes minutes)"
  fi
  scenario list$size "$n" '' "{} --get --format=lines $f" '' cat "cat $f"

  without set$size confget read-only
  peer git "$(changed_check "$(git_get "$w")")" "git config -f $(q "$w") bench.tail.target changed"
  slow_peer configparser "$(changed_check "$(configparser get "$(q "$w")" bench.tail target)")" \
    "$(configparser set "$(q "$w")" bench.tail target changed)"
  if ((augtool_fits)); then
    slow_peer augtool "$(changed_check "$(augtool_cmd "$w" get "/files$w/bench.tail/target")")" \
      "$(augtool_cmd "$w" --autosave set "/files$w/bench.tail/target" changed)"
  else
    without set$size augtool "skipped (takes minutes)"
  fi
  scenario set$size "$n" "$fresh" "{} --set $(q "$w") bench.tail target changed" "$w" \
    replace "$work/atomic_replace $(q "$w")"
  scenario add$size "$n" "$fresh" "{} --set $(q "$w") bench.new key value" "$w" \
    replace "$work/atomic_replace $(q "$w")"
  scenario del$size "$n" "$fresh" "{} --del $(q "$w") bench.tail target" "$w" \
    replace "$work/atomic_replace $(q "$w")"
done

for size in small mid; do
  file=$work/f$size.ini
  input=$work/m$size.ini
  m=$(q "$input")
  fresh=$(restore "$file" "$w")
  # The merge took place when the last section of the input, a new one, reads back as the input
  # has it.
  last=$(grep '^\[' "$input" | tail -n 1 | tr -d '[]')
  expected=$("$after" --get "$input" "$last" param0)
  merged="test \"\$($(q "$after") --get $(q "$w") $last param0)\" = $(q "$expected")"
  without merge$size confget read-only
  without merge$size git "can't"
  without merge$size augtool "can't"
  slow_peer configparser "$merged" "$(configparser merge "$(q "$w")") < $m"
  scenario merge$size $((runs * 2)) "$fresh" "{} --merge $(q "$w") < $m" "$w" \
    replace "$work/atomic_replace $(q "$w")"

  # The same file name as the operations name, so that they apply.
  wm=$(q "$work/w$size.ini")
  fresh_sets=$(restore "$file" "$work/w$size.ini")
  sets=$(tr '\n' '\0' <"$work/w$size.sets" | xargs -0 printf '%q ')
  scenario sets$size $((runs * 2)) "$fresh_sets" "{} $sets" "$work/w$size.ini" \
    "one --set, before" "${before:-$after} --set $wm section000000 host-port once" \
    "one --set" "$after --set $wm section000000 host-port once"
done

# --diff on the large file: one change, and 50 spread over its sections in one run, each against
# the same edit without --diff and against GNU diff -u of the same two texts.
file=$work/flarge.ini
fresh=$(restore "$file" "$w")
sections=$(grep -c '^\[section' "$file")
spread_sets=$(awk -v sections="$sections" -v file="$w" 'BEGIN {
  for (i = 0; i < 50; i++) {
    printf "--set\n%s\nsection%06d\nhost-port\nchanged by operation %d\n", file, int(i * sections / 50), i
  }
}' | tr '\n' '\0' | xargs -0 printf '%q ')
for key in diff1 diff50; do
  if [[ $key == diff1 ]]; then edit="--set $(q "$w") bench.tail target changed"; else edit=$spread_sets; fi
  # The text the edit writes, for diff -u to compare with the text it reads.
  new=$work/$key.new.ini
  sh -c "$fresh" && sh -c "$(q "$after") $edit" && cp "$w" "$new"
  # diff exits with 1 where the texts differ, which the run of a peer takes for a failure.
  slow_peer diff "grep -q '^@@ '" "sh -c $(q "diff -u $(q "$file") $(q "$new"); test \$? -eq 1")"
  scenario $key "$runs" "$fresh" "{} --diff $edit" "$w" \
    "edit, before" "$(q "${before:-$after}") $edit" edit "$(q "$after") $edit"
  # The answer: the hunks of diff -u, under the header lines "--- NAME" and "+++ NAME" that name
  # the file as given, where diff adds the time of each file.
  if [[ ${note[$key/diff]:-} != failed ]]; then
    sh -c "$fresh"
    sh -c "$(q "$after") --diff $edit" >"$work/$key.answer" || true
    if [[ $(head -n 2 "$work/$key.answer") != "--- $w"$'\n'"+++ $w" ]] ||
       ! cmp -s <(tail -n +3 "$work/$key.answer") <(tail -n +3 "$work/$key.diff.out"); then
      echo "WRONG ANSWER in $key: --diff does not print the hunks of diff -u under its header" >&2
      status=1
    fi
  fi
done

# --- the tables ---

size_mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1048576 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b == 0) print "-"; else printf "%.2f", a / b }'; }
ms() {
  awk -v v="$1" 'BEGIN {
    if (v == "") print "-"
    else if (v < 10) printf "%.2f ms", v
    else if (v < 1000) printf "%.0f ms", v
    else printf "%.2f s", v / 1000
  }'
}
# verdict VALUE OP LIMIT: yes when VALUE OP LIMIT holds (OP "≤" or "<"), "-" when there is no VALUE.
verdict() {
  awk -v v="$1" -v op="$2" -v limit="$3" 'BEGIN {
    if (v == "-" || v == "") print "-"
    else print ((op == "<" ? v < limit : v <= limit) ? "yes" : "**no**")
  }'
}
# The figures of KEY/NAME: median and peak RSS, or what stands in their place.
figures() {
  local id=$1/$2
  if [[ -n ${median[$id]:-} ]]; then
    echo "$(ms "${median[$id]}"), ${rss[$id]:--} MB"
  else
    echo "${note[$id]:-–}"
  fi
}

f_large=$(size_mb "$work/flarge.ini")
echo
if [[ $quick == true || $mid_mb != 10 || $large_mb != 100 ]]; then
  echo "**Files of $mid and $large, not the goals' 10 MB and 100 MB: the figures check the script"
  echo "and say nothing of the goals.**"
  echo
fi
echo "### Timings (hyperfine medians and GNU time peak RSS)"
echo
header="| scenario | floor | confget | git config | configparser | augtool |"
rule="|---|---|---:|---:|---:|---:|"
[[ -n $before ]] && { header+=" before |"; rule+="---:|"; }
header+=" after |"
rule+="---:|"
[[ -n $before ]] && { header+=" before / floor |"; rule+="---:|"; }
header+=" after / floor |"
rule+="---:|"
echo "$header"
echo "$rule"
# row TITLE KEY FLOOR [FLOOR_BEFORE]: FLOOR_BEFORE is the floor of the before program where each
# program has its own.
row() {
  local title=$1 key=$2 floor=$3 floor_before=${4:-$3}
  local line name
  line="| $title | $floor $(figures "$key" "$floor") |"
  for name in confget git configparser augtool; do line+=" $(figures "$key" "$name") |"; done
  [[ -n $before ]] && line+=" $(figures "$key" before) |"
  line+=" $(figures "$key" after) |"
  [[ -n $before ]] && line+=" $(ratio "${median[$key/before]:-}" "${median[$key/$floor_before]:-}") |"
  line+=" $(ratio "${median[$key/after]:-}" "${median[$key/$floor]:-}") |"
  echo "$line"
}
row "get, 1 KB" get1k true
for size in mid large; do
  title=${!size}
  row "get near the end, $title" get$size "wc -l"
  row "list every parameter, $title" list$size cat
  row "set near the end, $title" set$size replace
  row "add in a new section, $title" add$size replace
  row "delete near the end, $title" del$size replace
done
row "merge $(thousands "$small_count") parameters into $small" mergesmall replace
row "merge $(thousands "$large_count") parameters into $mid" mergemid replace
row "1,000 --set in one run, $small" setssmall "one --set" "one --set, before"
row "1,000 --set in one run, $mid" setsmid "one --set" "one --set, before"
echo
echo "Floors: \`true\` is /bin/true, \`wc -l\` and \`cat\` read the file, \`replace\` reads it and writes"
echo "the same bytes beside it, fsyncs, renames and fsyncs the directory; \`one --set\` is one --set"
echo "of the same program. confget reads one section per run (\`-l\` lists a section, \`-q sections\`"
echo "the names), so it cannot list the whole file, and it writes nothing. git config has no merge of"
echo "INI text, and augtool none in one run. configparser (bench/configparser_peer.py) and augtool"
echo "run once from $mid up; configparser's edits rewrite the file in place without its comments."
echo "augtool, with the Php lens, is skipped above $augtool_max_mb MB. \"–\": not measured."

echo
echo "### --diff of an edit of the $large file"
echo
header="| scenario | the edit without --diff | diff -u |"
rule="|---|---:|---:|"
[[ -n $before ]] && { header+=" before |"; rule+="---:|"; }
header+=" after |"
rule+="---:|"
[[ -n $before ]] && { header+=" before / edit |"; rule+="---:|"; }
header+=" after / edit | after / diff -u |"
rule+="---:|---:|"
echo "$header"
echo "$rule"
diff_row() {
  local title=$1 key=$2
  local line="| $title | $(figures "$key" edit) | $(figures "$key" diff) |"
  [[ -n $before ]] && line+=" $(figures "$key" before) |"
  line+=" $(figures "$key" after) |"
  [[ -n $before ]] && line+=" $(ratio "${median[$key/before]:-}" "${median[$key/edit, before]:-}") |"
  line+=" $(ratio "${median[$key/after]:-}" "${median[$key/edit]:-}") |"
  line+=" $(ratio "${median[$key/after]:-}" "${median[$key/diff]:-}") |"
  echo "$line"
}
diff_row "one --set near the end" diff1
diff_row "50 --set spread over the sections, in one run" diff50
echo
echo "The edit without --diff is the same run of the same program; diff -u compares the file as it"
echo "was with the file the edit wrote, and runs once."

# ref KEY NAME: the median of KEY/NAME, empty when it was not measured.
ref() { echo "${median[$1/$2]:-}"; }
echo
echo "### Goals (the $large file is $f_large MB)"
echo
header="| goal | limit |"
rule="|---|---:|"
[[ -n $before ]] && { header+=" before |"; rule+="---:|"; }
echo "$header after | met |"
echo "$rule---:|---|"
# goal TITLE OP LIMIT BEFORE AFTER
goal() {
  local line="| $1 | $2 $3 |"
  [[ -n $before ]] && line+=" $4 |"
  echo "$line $5 | $(verdict "$5" "$2" "$3") |"
}
# ratio_goal TITLE OP LIMIT KEY REFERENCE_KEY REFERENCE_NAME [REFERENCE_NAME_BEFORE]: before and
# after of KEY against one figure of the run.
ratio_goal() {
  local reference=${median[$5/$6]:-} reference_before=${median[$5/${7:-$6}]:-}
  goal "$1" "$2" "$3" "$(ratio "$(ref "$4" before)" "$reference_before")" "$(ratio "$(ref "$4" after)" "$reference")"
}
ratio_goal "get 1 KB / \`/bin/true\`" "≤" 1.05 get1k get1k true
ratio_goal "get 1 KB / confget" "<" 1 get1k get1k confget
for size in mid large; do
  ratio_goal "get ${!size} / \`wc -l\`" "≤" 2 get$size get$size "wc -l"
  ratio_goal "get ${!size} / confget" "≤" 0.5 get$size get$size confget
done
goal "get 1 KB peak RSS, MB" "≤" 16 "${rss[get1k/before]:--}" "${rss[get1k/after]:--}"
for size in mid large; do
  goal "get ${!size} peak RSS, MB" "≤" 16 "${rss[get$size/before]:--}" "${rss[get$size/after]:--}"
done
for size in mid large; do
  ratio_goal "list ${!size} / \`git config --list\`" "≤" 0.5 list$size list$size git
done
edit_rss_limit=$(awk -v s="$f_large" 'BEGIN { printf "%.1f", 1.2 * s + 8 }')
for op in set add del; do
  ratio_goal "$op $large / atomic replace" "≤" 1.1 ${op}large ${op}large replace
  goal "$op $large peak RSS, MB (1.2 × file + 8 MB)" "≤" "$edit_rss_limit" \
    "${rss[${op}large/before]:--}" "${rss[${op}large/after]:--}"
done
ratio_goal "--diff of 50 changes, $large / the edit" "≤" 1.5 diff50 diff50 edit "edit, before"
ratio_goal "--diff of 50 changes, $large / \`diff -u\`" "≤" 0.5 diff50 diff50 diff
diff_rss_limit=$(awk -v s="$f_large" 'BEGIN { printf "%.1f", 1.3 * s + 8 }')
goal "--diff of 50 changes, $large peak RSS, MB (1.3 × file + 8 MB)" "≤" "$diff_rss_limit" \
  "${rss[diff50/before]:--}" "${rss[diff50/after]:--}"
ratio_goal "merge $(thousands "$large_count") into $mid / atomic replace" "≤" 2 mergemid mergemid replace
for op in get list set add del; do
  goal "growth of $op, $mid to $large" "≤" 10.5 \
    "$(ratio "$(ref ${op}large before)" "$(ref ${op}mid before)")" \
    "$(ratio "$(ref ${op}large after)" "$(ref ${op}mid after)")"
done
goal "growth of merge, $small + $(thousands "$small_count") to $mid + $(thousands "$large_count")" "≤" 10.5 \
  "$(ratio "$(ref mergemid before)" "$(ref mergesmall before)")" \
  "$(ratio "$(ref mergemid after)" "$(ref mergesmall after)")"

if [[ $keep == true ]]; then echo; echo "files and hyperfine exports kept in $work"; fi
exit $status
