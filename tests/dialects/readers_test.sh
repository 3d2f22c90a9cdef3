#!/usr/bin/env bash
# Holds brevaki's reading and editing of real dialects against the programs that read them: git
# config (git), smb.conf (Samba's testparm), php.ini (php), a systemd unit (systemd-analyze) and a
# setup.cfg (Python's configparser). Each row of the table runs brevaki on a fresh copy of a file,
# then asks the dialect's reader for every setting: the reader must see exactly the change the row
# asks for and every other setting as before, and the same run again must leave the file byte for
# byte as it is. A --get row must print what the reader reads.
# Usage: readers_test.sh BREVAKI_PROGRAM
set -uo pipefail

program=$(realpath "$1")
files=$(cd "$(dirname "$0")" && pwd)/files
# Debian's python3, whose configparser is the one a packaged program reads with; a version manager's
# shim in front of it costs a second a call.
python=/usr/bin/python3
[[ -x $python ]] || python=$(command -v python3) ||
  { echo "SKIP: python3 is not installed"; exit 77; }
for tool in git testparm php systemd-analyze; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Rows where brevaki and the reader disagree, each with the reason; the table runs them all the
# same. A listed row that fails is reported and tolerated; a listed row that passes fails the test,
# so that the list only ever names differences that still exist.
declare -A known_differences=(
  ["git / get (value git quotes)"]="git writes a value with '#' or ';' in double quotes and reads it
    without them; brevaki prints the quotes"
  ["git / set (value with #)"]="git reads '#' and ';' anywhere outside quotes as the start of a
    comment; brevaki writes such a value unquoted, so git reads only what stands before it"
  ["git / set (value with a backslash)"]="git reads a backslash as the start of an escape and
    refuses the whole file ('bad config line') when it starts none that git knows; brevaki writes
    the backslash as it is (and prints git's escaped backslash doubled)"
  ["samba-mixed / get (line indented deeper)"]="Samba reads every line as a parameter of its own,
    whatever its indentation; brevaki reads a line indented deeper than the parameter above it as
    part of that value"
  ["samba-mixed / set (line indented deeper)"]="brevaki replaces the value it reads, which holds the
    deeper-indented parameter lines below it: Samba loses those parameters"
  ["php / get (quoted value)"]="php reads a value in double quotes without them; brevaki prints the
    quotes"
  ["systemd / get (command with ;)"]="systemd has no comments after a value; brevaki cuts the value
    at ' ;', inside quotes too"
  ["systemd / get (backslash continuation)"]="systemd joins a line that ends in a backslash with the
    next; brevaki keeps the backslash and the line break"
)

# Keep git to the file in hand: no user or system configuration of its own (php runs with -n).
export HOME=$work GIT_CONFIG_NOSYSTEM=1

# git's own writing: the layout it gives a cloned repository's config, with two fetch refspecs and
# an alias that git quotes for the " # " in it.
write_git_config() {
  local file=$1
  git config -f "$file" core.repositoryformatversion 0 &&
    git config -f "$file" core.filemode true &&
    git config -f "$file" core.bare false &&
    git config -f "$file" core.logallrefupdates true &&
    git config -f "$file" remote.origin.url https://example.org/brevaki.git &&
    git config -f "$file" --add remote.origin.fetch '+refs/heads/*:refs/remotes/origin/*' &&
    git config -f "$file" --add remote.origin.fetch '+refs/tags/*:refs/tags/*' &&
    git config -f "$file" branch.main.remote origin &&
    git config -f "$file" branch.main.merge refs/heads/main &&
    git config -f "$file" alias.lg 'log --oneline # graph'
}

# Each reader prints every setting it sees as "KEY<TAB>VALUE" lines in its own order, a repeated
# setting once for each value, and fails when it does not accept the file. A line break in a value
# is printed as \n and a backslash as \\.

# git config: KEY is git's own name for the variable (section.subsection.name).
read_git() {
  git config -f "$1" --list -z |
    awk 'BEGIN { RS = "\0" } { i = index($0, "\n"); value = substr($0, i + 1)
         gsub(/\\/, "&&", value); gsub(/\n/, "\\n", value); print substr($0, 1, i - 1) "\t" value }'
}

# testparm prints the parameters that differ from Samba's defaults, with canonical names and
# values: KEY is section.name.
read_samba() {
  local out
  out=$(testparm -s --suppress-prompt "$1" 2>/dev/null) || return 1
  awk '/^\[.*\]$/ { section = substr($0, 2, length($0) - 2); next }
       /^\t/ { sub(/^\t/, ""); gsub(/\\/, "&&"); i = index($0, " = ");
               print section "." substr($0, 1, i - 1) "\t" substr($0, i + 3) }' <<<"$out"
}

# php: each extension the file loaded, in load order (KEY "extension"), and every ini directive as
# PHP holds it (KEY is the directive) but those of the extensions the file loads, which come and go
# with the extension's line; a startup warning, such as a line PHP cannot parse or an extension
# loaded twice, is a setting "startup" of its own.
php_builtin_extensions=$(php -n -r 'echo implode(",", get_loaded_extensions());')
read_php() {
  BUILTIN=$php_builtin_extensions php -n -c "$1" -r '
    echo "-- settings\n";
    $loaded = array_diff(get_loaded_extensions(), explode(",", getenv("BUILTIN")));
    $theirs = [];
    foreach ($loaded as $name) {
      echo "extension\t$name\n";
      $theirs += ini_get_all($name, false) ?: [];
    }
    foreach (array_diff_key(ini_get_all(null, false), $theirs) as $name => $value)
      echo "$name\t", addcslashes($value, "\\\\\n"), "\n";' 2>&1 |
    awk '/^-- settings$/ { settings = 1; next }
         settings { print; next }
         NF { print "startup\t" $0 }'
}

# systemd: the unit as systemd-analyze verify loads it (at the debug log level it dumps the loaded
# unit on standard output, its log going to standard error), each property "KEY<TAB>VALUE", a
# command line of ExecStartPre= and the like under that key. verify must accept the unit.
read_systemd() {
  local out unit
  unit=$(basename "$1")
  out=$(SYSTEMD_LOG_LEVEL=debug systemd-analyze verify --man=no --generators=no "$1" \
    2>"$work/systemd.log") ||
    { tail -n 5 "$work/systemd.log" >&2; return 1; }
  awk -v header=$'\t-> Unit '"$unit:" '
    $0 == header { inside = 1; next }
    inside && !/^\t\t/ { exit }
    inside { gsub(/\\/, "&&") }
    inside && /^\t\t-> / { list = substr($0, 6, length($0) - 6); next }
    inside && /^\t\t\t/ { sub(/^\t\t\t[^:]*: /, ""); print list "\t" $0; next }
    inside { sub(/^\t\t/, ""); i = index($0, ": "); if (i == 0) { print $0 "\t"; next }
             print substr($0, 1, i - 1) "\t" substr($0, i + 2) }' <<<"$out"
}

# configparser as a program that reads a setup.cfg would call it: KEY is section.option, a
# section's options including those it inherits from [DEFAULT].
read_python() {
  "$python" - "$1" <<'PYTHON'
import configparser, sys
parser = configparser.ConfigParser(strict=False, interpolation=None, allow_no_value=True)
parser.read(sys.argv[1], encoding="utf-8")
def show(value):
    return "<none>" if value is None else value.replace("\\", "\\\\").replace("\n", "\\n")
for name, value in parser.defaults().items():
    print(f"DEFAULT.{name}\t{show(value)}")
for section in parser.sections():
    for name, value in parser.items(section, raw=True):
        print(f"{section}.{name}\t{show(value)}")
PYTHON
}

# Each dialect: the file's name (systemd wants a unit's suffix) and its reader.
declare -A file_name=([git]=config [samba]=smb.conf [samba-mixed]=smb-mixed.conf [php]=php.ini
                      [systemd]=brevaki-demo.service [python]=setup.cfg)
declare -A reader=([git]=read_git [samba]=read_samba [samba-mixed]=read_samba [php]=read_php
                   [systemd]=read_systemd [python]=read_python)
mkdir -p "$work/original" "$work/run"
write_git_config "$work/original/config" || { fail "git could not write its config"; exit 1; }
for dialect in samba samba-mixed php systemd python; do
  cp "$files/${file_name[$dialect]}" "$work/original/" || exit 1
done

# The text of each original, and the reader's reading of it at the path where the rows run, so
# that a path the reader shows (systemd's fragment path) reads the same. Texts are held in
# variables and compared in the shell: the table runs about a hundred programs, and each process
# more per row would cost more than the readers do.
declare -A original_text
for dialect in "${!file_name[@]}"; do
  IFS= read -r -d '' "original_text[$dialect]" <"$work/original/${file_name[$dialect]}"
  printf '%s' "${original_text[$dialect]}" >"$work/run/${file_name[$dialect]}"
  "${reader[$dialect]}" "$work/run/${file_name[$dialect]}" >"$work/$dialect.before" ||
    { fail "$dialect: the reader does not accept the original file"; continue; }
  [[ -s $work/$dialect.before ]] || fail "$dialect: the reader reads nothing in the original"
done
((failures == 0)) || exit 1

# compare_readings BEFORE AFTER EXPECTED: prints what differs between two readings, one line
# each, where EXPECTED has a line "KEY" for each key the row changes and a line "KEY<TAB>VALUE" for
# each value the reader must then hold, in order. The other keys' lines must read as before (in any
# order: no reader gives order a meaning across names).
compare_readings() {
  awk -F '\t' '
    function value() { return substr($0, length($1) + 2) }
    FILENAME == ARGV[1] { touched[$1]; if (NF > 1) wanted[$1] = wanted[$1] "[" value() "]"; next }
    FILENAME == ARGV[2] { if (!($1 in touched)) count[$0]++; next }
    $1 in touched { read[$1] = read[$1] "[" value() "]"; next }
    { count[$0]-- }
    END {
      for (line in count) {
        if (count[line] > 0) print "the reader no longer reads: " line
        if (count[line] < 0) print "the reader now also reads: " line
      }
      for (key in touched)
        if (read[key] != wanted[key])
          print "the reader reads " (read[key] == "" ? "nothing" : read[key]) " for " key \
                ", the row asks for " (wanted[key] == "" ? "nothing" : wanted[key])
    }' "$3" "$1" "$2"
}

# The values a reading holds for KEY, one a line, in the reader's order.
values_of() { awk -F '\t' -v key="$2" '$1 == key { print substr($0, length(key) + 2) }' "$1"; }
escape_value() { local value=${1//\\/\\\\}; printf '%s' "${value//$'\n'/\\n}"; }

# check DIALECT OPERATION [EXPECTATION]... -- BREVAKI_ARGUMENT...
#   Runs brevaki with the arguments, FILE standing for a fresh copy of the dialect's file and
#   standard input given to it, twice. An EXPECTATION is KEY=VALUE (after the run the reader holds
#   exactly these values for KEY, in this order), !KEY (the reader holds none) or ?KEY (a --get row:
#   brevaki prints the reader's last value of KEY, or with --all every value, one a line). Keys
#   that no expectation names must read as before; with no expectation the file must not change.
check() {
  local dialect=$1 operation=$2
  shift 2
  local -a expectations=() arguments=() problems=()
  while [[ $1 != -- ]]; do expectations+=("$1"); shift; done
  shift
  local row="$dialect / $operation"
  local copy=$work/run/${file_name[$dialect]} argument
  for argument in "$@"; do [[ $argument == FILE ]] && argument=$copy; arguments+=("$argument"); done
  printf '%s' "${original_text[$dialect]}" >"$copy"
  local input="" out status after second second_out second_status
  IFS= read -r -d '' input
  input=${input%$'\n'}  # the here-string gives the line break back

  out=$("$program" "${arguments[@]}" <<<"$input" 2>&1)
  status=$?
  ((status == 0)) || problems+=("brevaki exited $status: $out")
  IFS= read -r -d '' after <"$copy"

  local expectation key expected="" wanted printed
  for expectation in "${expectations[@]}"; do
    case $expectation in
      \?*)
        key=${expectation#\?}
        wanted=$(values_of "$work/$dialect.before" "$key")
        if [[ $operation == *--all* ]]; then
          printed=$(while IFS= read -r argument; do escape_value "$argument"; echo; done <<<"$out")
        else
          wanted=${wanted##*$'\n'}
          printed=$(escape_value "$out")
        fi
        [[ $printed == "$wanted" && -n $wanted ]] ||
          problems+=("brevaki prints [$printed], the reader reads [$wanted] for $key")
        ;;
      !*) expected+=${expectation#!}$'\n' ;;
      *) expected+=${expectation%%=*}$'\n'${expectation%%=*}$'\t'${expectation#*=}$'\n' ;;
    esac
  done

  # The same bytes read the same: the reader is asked only about a file that changed.
  if [[ $after == "${original_text[$dialect]}" ]]; then
    [[ -z $expected ]] || problems+=("the file did not change")
  elif [[ -z $expected ]]; then
    problems+=("the file changed")
  elif "${reader[$dialect]}" "$copy" >"$work/after" 2>"$work/reader.log"; then
    printf '%s' "$expected" >"$work/expected"
    local difference
    difference=$(compare_readings "$work/$dialect.before" "$work/after" "$work/expected")
    [[ -z $difference ]] || problems+=("$difference")
  else
    problems+=("the reader does not accept the edited file: $(<"$work/reader.log")")
  fi

  second_out=$("$program" "${arguments[@]}" <<<"$input" 2>&1)
  second_status=$?
  ((second_status == 0)) || problems+=("the second run exited $second_status: $second_out")
  IFS= read -r -d '' second <"$copy"
  [[ $second == "$after" ]] || problems+=("the second run changed the file")
  [[ $second_out == "$out" ]] ||
    problems+=("the second run printed [$second_out], the first [$out]")

  local known=${known_differences[$row]-}
  if ((${#problems[@]} == 0)); then
    if [[ -n $known ]]; then
      fail "$row: listed as a known difference but brevaki and the reader agree now"
    else
      echo "pass: $row"
    fi
  elif [[ -n $known ]]; then
    echo "known difference: $row: ${known//$'\n'    / }"
    printf '    %s\n' "${problems[@]}"
  else
    fail "$row: brevaki ${arguments[*]}"
    printf '    %s\n' "${problems[@]}"
    echo "    file after the run:"
    sed 's/^/    | /' <<<"$after"
  fi
}

# The table: a dialect, an operation, what the reader must see after it, and brevaki's arguments.
{
  fetch_heads='+refs/heads/*:refs/remotes/origin/*'
  fetch_tags='+refs/tags/*:refs/tags/*'
  fetch_notes='+refs/notes/*:refs/notes/*'
  printf -v fetch_input '[remote "origin"]\nfetch = %s\nfetch = %s\nfetch = %s' \
    "$fetch_tags" "$fetch_notes" "$fetch_heads"
  check git get '?core.filemode' -- --get FILE core filemode
  check git "get --all" '?remote.origin.fetch' -- --get --all FILE 'remote "origin"' fetch
  check git set core.filemode=false -- --set FILE core filemode false
  check git "set (new name)" core.editor=vi -- --set FILE core editor vi
  check git "set (new section)" remote.upstream.url=https://example.org/upstream.git -- \
    --set FILE 'remote "upstream"' url https://example.org/upstream.git
  check git "set --all" 'remote.origin.fetch=+refs/heads/main:refs/remotes/origin/main' -- \
    --set --all FILE 'remote "origin"' fetch '+refs/heads/main:refs/remotes/origin/main'
  check git "set --all --list" "remote.origin.fetch=$fetch_heads" \
    "remote.origin.fetch=$fetch_tags" "remote.origin.fetch=$fetch_notes" -- \
    --set --all --list FILE 'remote "origin"' fetch "$fetch_notes"
  check git del '!remote.origin.fetch' -- --del FILE 'remote "origin"' fetch
  check git "del --all --list" "remote.origin.fetch=$fetch_heads" -- \
    --del --all --list FILE 'remote "origin"' fetch "$fetch_tags"
  check git "merge --all" "remote.origin.fetch=$fetch_tags" "remote.origin.fetch=$fetch_notes" \
    "remote.origin.fetch=$fetch_heads" -- --merge --all FILE <<<"$fetch_input"
  check git "no-op set" -- --set FILE core bare false
  check git "get (value git quotes)" '?alias.lg' -- --get FILE alias lg
  check git "set (value with #)" 'alias.lg=log --graph # all' -- \
    --set FILE alias lg 'log --graph # all'
  check git "set (value with a backslash)" 'core.editor=C:\\tools\\vi.exe' -- \
    --set FILE core editor 'C:\tools\vi.exe'

  check samba get '?global.log file' -- --get FILE global 'log file'
  check samba "get --all" '?printers.path' -- --get --all FILE printers path
  check samba "get (value with backslashes)" '?global.passwd chat' -- \
    --get FILE global 'passwd chat'
  check samba set 'homes.create mask=0750' -- --set FILE homes 'create mask' 0750
  check samba "set (new name)" global.workgroup=EXAMPLE -- --set FILE global workgroup EXAMPLE
  check samba "set --all" 'homes.valid users=%S @staff' -- \
    --set --all FILE homes 'valid users' '%S @staff'
  # Samba keeps the last of a name's lines: the line added for the item overrides the first.
  check samba "set --all --list" 'print$.path=/srv/samba/drivers' -- \
    --set --all --list FILE 'print$' path /srv/samba/drivers
  check samba del '!homes.valid users' -- --del FILE homes 'valid users'
  check samba "del --all --list" '!homes.comment' -- \
    --del --all --list FILE homes comment 'Home Directories'
  check samba "merge --all" global.workgroup=EXAMPLE 'global.server string=file server' \
    'homes.comment=Homes' -- --merge --all FILE \
    <<<$'[global]\nworkgroup = EXAMPLE\nserver string = file server\n[homes]\ncomment = Homes'
  check samba "no-op set" -- --set FILE printers browseable no
  check samba "set (uncomment)" 'global.interfaces=127.0.0.0/8 eth0' -- \
    --set --ini-options=uncomment FILE global interfaces '127.0.0.0/8 eth0'
  # A hand-edited smb.conf: "comment" and "read only" stand deeper than "path" above them.
  check samba-mixed "get (line indented deeper)" '?data.path' -- --get FILE data path
  check samba-mixed "set (line indented deeper)" data.path=/srv/team -- \
    --set FILE data path /srv/team
  check samba-mixed "set (indented name)" 'global.server string=%h server' -- \
    --set FILE global 'server string' '%h server'

  check php get '?memory_limit' -- --get FILE PHP memory_limit
  check php "get --all" '?extension' -- --get --all FILE PHP extension
  check php set memory_limit=256M -- --set FILE PHP memory_limit 256M
  check php "set (new name)" max_input_vars=2000 -- --set FILE PHP max_input_vars 2000
  check php "set --all" extension=ctype -- --set --all FILE PHP extension ctype
  check php "set --all --list" extension=calendar extension=ctype extension=exif extension=posix \
    extension=sockets -- --set --all --list FILE PHP extension sockets
  check php del date.timezone=UTC -- --del FILE Date date.timezone
  check php "del --all --list" extension=calendar extension=exif extension=posix -- \
    --del --all --list FILE PHP extension ctype
  check php "merge --all" extension=posix extension=calendar session.name=BREVAKI -- \
    --merge --all FILE \
    <<<$'[PHP]\nextension=posix\nextension=calendar\n[Session]\nsession.name = BREVAKI'
  check php "no-op set" -- --set FILE Date date.timezone Europe/Berlin
  check php "get (quoted value)" '?variables_order' -- --get FILE PHP variables_order

  check systemd get '?Type' -- --get FILE Service Type
  check systemd "get --all" '?ExecStartPre' -- --get --all FILE Service ExecStartPre
  check systemd set 'Description=edited by brevaki' -- \
    --set FILE Unit Description 'edited by brevaki'
  check systemd "set (new name)" RemainAfterExit=yes -- --set FILE Service RemainAfterExit yes
  check systemd "set --all" 'ExecStartPre=/bin/mkdir -p /run/brevaki' -- \
    --set --all FILE Service ExecStartPre '/bin/mkdir -p /run/brevaki'
  check systemd "set --all --list" Environment=LANG=C.UTF-8 'Environment=GREETING=hello world' \
    Environment=TZ=UTC -- --set --all --list FILE Service Environment TZ=UTC
  check systemd del '!Environment' -- --del FILE Service Environment
  check systemd "del --all --list" 'ExecStartPre=/bin/chmod 0750 /run/brevaki-demo' -- \
    --del --all --list FILE Service ExecStartPre '/bin/mkdir -p /run/brevaki-demo'
  check systemd "merge --all" 'ExecStartPre=/bin/true first' 'ExecStartPre=/bin/true second' \
    'Description=merged' -- --merge --all FILE <<<"[Unit]
Description=merged
[Service]
ExecStartPre=/bin/true first
ExecStartPre=/bin/true second"
  check systemd "no-op set" -- --set FILE Service Type oneshot
  check systemd "get (command with ;)" '?ExecStopPost' -- --get FILE Service ExecStopPost
  check systemd "get (backslash continuation)" '?ExecStartPost' -- --get FILE Service ExecStartPost

  check python get '?tool:pytest.testpaths' -- --get FILE tool:pytest testpaths
  check python "get (continued value)" '?metadata.description' -- --get FILE metadata description
  check python "get --all" '?paths.logs' -- --get --all FILE paths logs
  check python set 'metadata.description=One line now' -- \
    --set FILE metadata description 'One line now'
  check python "set (new name)" paths.cache=/var/cache/demo -- \
    --set FILE paths cache /var/cache/demo
  check python "set (value over two lines)" 'paths.data=/srv/data\n/srv/more' -- \
    --set FILE paths data $'/srv/data\n/srv/more'
  check python "set --all" tool:pytest.testpaths=tests/e2e -- \
    --set --all FILE tool:pytest testpaths tests/e2e
  # configparser keeps the last of a name's lines: the line added for the item overrides.
  check python "set --all --list" tool:pytest.testpaths=tests/e2e -- \
    --set --all --list FILE tool:pytest testpaths tests/e2e
  check python del '!tool:pytest.testpaths' -- --del FILE tool:pytest testpaths
  check python "del --all --list" tool:pytest.testpaths=tests -- \
    --del --all --list FILE tool:pytest testpaths tests/unit
  check python "merge --all" options.zip_safe=true paths.logs=/var/log/brevaki -- \
    --merge --all FILE \
    <<<$'[options]\nzip_safe = true\n[paths]\nlogs = /var/log/brevaki'
  check python "no-op set" -- --set FILE paths data /srv/data
} </dev/null

if ((failures > 0)); then
  echo "$failures row(s) failed"
  exit 1
fi
