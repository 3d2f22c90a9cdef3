#!/usr/bin/env bash
# Calls bash's completion function for brevaki with prepared COMP_WORDS/COMP_CWORD, as bash does
# on Tab (which splits "--format=" into "--format" "="), and compares the candidates.
# Usage: bash_test.sh BREVAKI_PROGRAM
set -uo pipefail
program=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
outputs=$(mktemp -d)
trap 'rm -rf "$work" "$outputs"' EXIT
mkdir "$work/bin" "$work/dir.ini"
ln -s "$program" "$work/bin/brevaki"
PATH=$work/bin:$PATH
HOME=$work
cd "$work"
printf 'g = 1\n[server]\nhost = h\nport = 80\n[my section]\nkey one = 1\n' > app.ini
printf '[server]\nkey = \xff\n' > notes.txt  # not UTF-8: the program refuses it
printf 'no header = 1\n[' > broken.ini

source "$source_dir/completions/brevaki.bash"

failures=0
# check EXPECTED WORD...: completes the last word; EXPECTED lists the candidates joined by "|".
# Completion must print nothing, and must not read standard input (a config file "-").
check() {
  local expected=$1 got err
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _brevaki 2>"$outputs/stderr" >"$outputs/stdout" <<<'[read from standard input]'
  err=$(<"$outputs/stdout")$(<"$outputs/stderr")
  # bash sorts the candidates it shows, so their order does not matter.
  got=$(((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
  expected=$(tr '|' '\n' <<<"$expected" | LC_ALL=C sort)
  if [[ $got != "$expected" || -n $err ]]; then
    printf 'FAIL: %s\n  expected: %s\n  got:      %s\n' "$*" "${expected//$'\n'/|}" "${got//$'\n'/|}"
    [[ -n $err ]] && printf '  stderr:   %s\n' "$err"
    ((failures += 1))
  fi
}

# The operations, and every long option once a "-" is typed.
check '--set|--get|--del|--merge' brevaki ''
check '--all|--backup|--backup=|--check|--del|--diff|--existing|--existing=|--format=|--get|--help|--ini-options=|--inplace|--list|--list-sep=|--merge|--output=|--set|--verbose|--version' brevaki -
check '--del|--diff' brevaki --set app.ini s --d
check '--list|--list-sep=' brevaki --get app.ini --li
check '--verbose|--version' brevaki --ver
check '' brevaki --nothing

# Option values, with "=" as bash splits it, unsplit, and in the next word.
check 'ini|lines|sh|json' brevaki --format =
check 'ini|lines|sh|json' brevaki --format = ''
check 'lines' brevaki --get --format = l
check '--format=sh' brevaki --format=s
check 'ini|lines|sh|json' brevaki --format ''
check 'file|section|param' brevaki --existing = ''
check 'none|simple|existing|numbered' brevaki --backup = ''
check '--backup=none|--backup=numbered' brevaki --backup=n
check '--backup=existing' brevaki --backup=e
check 'section' brevaki --existing=s --set app.ini s --existing = s
check 'nospace|nospaceedit|space|sectionspace|ignoreindent|uncomment' brevaki --ini-options = ''
check 'nospace,uncomment' brevaki --ini-options = nospace,u
check 'nospace,space|nospace,sectionspace' brevaki --ini-options = nospace,s
check '--ini-options=space,ignoreindent' brevaki --ini-options=space,i
check 'app.ini' brevaki --get --output = ap
check '' brevaki --list-sep = ''

# The config file.
check 'app.ini' brevaki --get ap
check 'bin|broken.ini' brevaki --set --verbose b
check 'app.ini|bin|broken.ini|dir.ini|notes.txt' brevaki --set ''
check 'dir.ini' brevaki --del di

# Sections of the file named on the line, options standing anywhere.
check 'DEFAULT|server|my\ section' brevaki --get app.ini ''
check 'server' brevaki --get --format = sh app.ini s
check 'my\ section' brevaki --verbose --set app.ini --list m
check 'my\ section' brevaki --get app.ini 'my\ s'
check 'my\ section' brevaki --get app.ini "'my s"
check 'server' brevaki --get app.ini -- se
check 'server' brevaki --existing --del app.ini se
check 'server' brevaki --set "'app.ini'" se
check 'server' brevaki --set '"app.ini"' se
check 'server' brevaki --set '~/app.ini' se

# Parameters of one of its sections.
check 'host|port' brevaki --get app.ini server ''
check 'port' brevaki --del --list app.ini server p
check 'key\ one' brevaki --get app.ini 'my section' ''
check 'key\ one' brevaki --get app.ini my\\\ section k
check 'g' brevaki --get app.ini DEFAULT ''
check '' brevaki --get app.ini server host ''
check '' brevaki --merge app.ini server ''

# Files that cannot be listed complete nothing and print nothing.
check '' brevaki --get missing.ini ''
check '' brevaki --get dir.ini ''
check '' brevaki --get broken.ini ''
check '' brevaki --get notes.txt server ''
check '' brevaki --get - ''
check '' brevaki --get app.ini missing ''
check 'host|port' brevaki --get app.ini server -- ''
check 'server' brevaki --get -- app.ini s
check '' brevaki --get app.ini -- --f
check '' brevaki --set app.ini server host -- ''

# A file that another process holds locked for writing gives nothing, and soon.
cp app.ini locked.ini
exec 3< <(exec python3 -c 'import fcntl, time
f = open("locked.ini", "r+")
fcntl.lockf(f, fcntl.LOCK_EX)
print(flush=True)
time.sleep(60)')
holder=$!
read -r <&3  # the lock is held
check '' brevaki --get locked.ini ''
kill "$holder" 2>/dev/null
exec 3<&-

if ((failures > 0)); then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "bash completion: all cases passed"
