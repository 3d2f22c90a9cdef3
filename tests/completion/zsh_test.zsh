#!/usr/bin/env zsh
# Types command lines followed by Tab into an interactive zsh (through zpty) that loaded the
# completion for brevaki with compinit, records the matches its compadd calls add, and compares
# them with the expected candidates.
# Usage: zsh -f zsh_test.zsh BREVAKI_PROGRAM
emulate -L zsh
setopt err_exit
zmodload zsh/zpty

program=${1:A}
source_dir=${0:A:h:h:h}
work=$(mktemp -d)
trap 'rm -rf $work' EXIT
mkdir $work/bin $work/functions $work/files
ln -s $program $work/bin/brevaki
cp $source_dir/completions/brevaki.zsh $work/functions/_brevaki
cd $work/files
print -n 'g = 1\n[server]\nhost = h\nport = 80\n[my section]\nkey one = 1\n' > app.ini
print -n 'no header = 1\n[' > broken.ini
# Held locked for writing by another process while the cases run: completion gives nothing, soon.
cp app.ini locked.ini
coproc python3 -c 'import fcntl, time
f = open("locked.ini", "r+")
fcntl.lockf(f, fcntl.LOCK_EX)
print(flush=True)
time.sleep(120)'
holder=$!
read -p  # the lock is held
trap 'kill $holder 2>/dev/null; rm -rf $work' EXIT

# Each case: the line typed before Tab, then the expected matches joined by "|" in any order.
cases=(
  'brevaki '                              '--set|--get|--del|--merge'
  'brevaki --ver'                         '--verbose|--version'
  'brevaki --get app.ini --li'            '--list|--list-sep'
  'brevaki --format='                     'ini|lines|sh|json'
  'brevaki --get --format=l'              'lines'
  'brevaki --existing='                   'file|section|param'
  'brevaki --backup='                     'none|simple|existing|numbered'
  'brevaki --set app.ini s --d'           '--del|--diff'
  'brevaki --ini-options=nospace,s'       'space|sectionspace'
  'brevaki --ini-options=space,u'         'uncomment'
  'brevaki --ini-options=nos'             'nospace|nospaceedit'
  'brevaki --get ap'                      'app.ini'
  'brevaki --get app.ini '                'DEFAULT|server|my section'
  'brevaki --get --format sh app.ini s'   'server'
  'brevaki --set app.ini --verbose m'     'my section'
  'brevaki --get app.ini server '         'host|port'
  'brevaki --get app.ini "my section" '   'key one'
  'brevaki --get app.ini server host '    ''
  'brevaki --merge app.ini server '       ''
  'brevaki --get missing.ini '            ''
  'brevaki --get broken.ini '             ''
  'brevaki --get - '                      ''
  'brevaki --get locked.ini '             ''
)

matches=$work/matches
zpty shell zsh -f -i
# zle sets up the terminal at each prompt and may drop what was typed ahead: each line is typed
# only once its prompt is there. The quotes keep the echo of this line from looking like it.
zpty -w shell "PS1='RE''ADY> ' RPS1=; PATH=$work/bin:\$PATH; fpath=($work/functions \$fpath)"
zpty -w shell "autoload -Uz compinit && compinit -u -D"
# Record what each compadd call adds, after zsh's own matching against the word typed so far.
zpty -w shell "compadd() { local -a m; builtin compadd -O m \"\$@\"; print -rl -- \$m >> $matches; builtin compadd \"\$@\"; }"
# The shell has run everything above once it prints this; "D""ONE" keeps the echo from matching.
zpty -w shell 'print -r -- D""ONE0'
zpty -r shell reply '*DONE0*'
zpty -r shell reply '*READY> '

failures=0
for (( i = 1; i < $#cases; i += 2 )); do
  : > $matches
  zpty -w -n shell "$cases[i]"$'\t'
  zpty -w shell $'\C-u'"print -r -- D\"\"ONE$i"
  zpty -r shell reply "*DONE$i*"
  zpty -r shell reply '*READY> '
  got=${(j:|:)${(ou)${(f)"$(<$matches)"}}}
  expected=${(j:|:)${(ou)${(s:|:)cases[i+1]}}}
  if [[ $got != $expected ]]; then
    print -r -- "FAIL: $cases[i]"
    print -r -- "  expected: $expected"
    print -r -- "  got:      $got"
    (( failures += 1 ))
  fi
done
zpty -d shell

if (( failures > 0 )); then
  print -r -- "$failures completion case(s) failed"
  exit 1
fi
print -r -- "zsh completion: all cases passed"
