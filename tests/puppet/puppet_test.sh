#!/usr/bin/env bash
# Runs the Puppet types brevaki_setting and brevaki_subsetting with `puppet apply`, offline, side by
# side with Debian's ini_setting and ini_subsetting: every manifest declares the same resources
# through both, each on its own copy of the same file. A --noop run shows the diff and writes
# nothing, the real run changes (exit 2 with --detailed-exitcodes), a second run changes nothing
# (exit 0); resources that cannot be written fail with brevaki's own message and leave the file as
# it was. Where the two differ, a comment says which is right. Puppet takes seconds to start, so
# the resources go in two manifests and five runs.
# Usage: puppet_test.sh BREVAKI_PROGRAM
set -uo pipefail

program=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
debian_modules=/usr/share/puppet/modules
command -v puppet >/dev/null || { echo "SKIP: puppet is not installed"; exit 77; }
[[ -d $debian_modules/inifile ]] ||
  { echo "SKIP: puppet-module-puppetlabs-inifile is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

export HOME=$work PATH=$(dirname "$program"):$PATH
exit_codes=()
wrapper=()
# apply NAME [OPTION]... MANIFEST: runs puppet apply (under the command in $wrapper, if any) with
# every directory it writes under $work (else root's runs leave a run summary and an SSL tree in
# the host's /var), facts from memory (facter's probes of the host take seconds and may be
# denied), and our module beside Debian's; sets $out and $status and records the status under NAME.
apply() {
  local name=$1 directory
  shift
  local directories=()
  for directory in conf var code log run public ssl; do
    directories+=("--${directory}dir=$work/puppet/$directory")
  done
  out=$("${wrapper[@]}" puppet apply "${directories[@]}" --facts_terminus=memory --color=false \
    --modulepath="$source_dir/integrations/puppet:$debian_modules" \
    --detailed-exitcodes --show_diff "$@" 2>&1)
  status=$?
  exit_codes+=("$name $status")
}
snapshot() { (cd "$work" && for file in *.ini; do echo "== $file"; ls -i "$file"; cat "$file"; done); }
# expect_file FILE TEXT: FILE holds TEXT and a final line break, byte for byte.
expect_file() {
  [[ $(cat "$work/$1"; echo .) == "$2"$'\n.' ]] || fail "$1 holds:"$'\n'"$(cat "$work/$1")"
}
# expect_error RESOURCE MESSAGE: the run failed RESOURCE with MESSAGE, brevaki's line.
expect_error() {
  grep -q -F -- "$1" <<<"$out" && grep -F -- "$1" <<<"$out" | grep -q -F -- ": $2" ||
    fail "$1 did not fail with \"$2\":"$'\n'"$out"
}

# The same start for both types.
for type in brevaki ini; do
  printf '; app\nlog = info\n[server]\nhost = 0.0.0.0\n#port = 8080\ntimeout = 30\n\n[database]\npool = 4, 8\n\n[jvm]\nargs = -Xmx256m -Xms1g -server\nflags = --max=1 -v\n' \
    >"$work/$type.ini"
  printf '[s]\na=1\nb = 2\n' >"$work/$type-plain.ini"
  printf '[db]\nuser = nobody\n' >"$work/$type-secret.ini"
done

cat >"$work/site.pp" <<PUPPET
['brevaki', 'ini'].each |\$t| {
  Resource["\${t}_setting"] {
    default: path => "$work/\${t}.ini", section => 'server';
    "\${t} port": setting => 'port', value => '80';
    "\${t} timeout": setting => 'timeout', value => 60;
    "\${t} host": ensure => absent, setting => 'host';
    "\${t} log": section => '', setting => 'log', value => 'debug';
    "\${t} cache": section => 'cache', setting => 'size', value => '64';
    "\${t} only existing": section => 'nowhere', setting => 'x', value => 'y',
      force_new_section_creation => false;
    "\${t} reloaded": setting => 'reloaded', value => 'yes', refreshonly => true,
      subscribe => Resource["\${t}_setting"]["\${t} port"];
  }
  Resource["\${t}_subsetting"] {
    default: path => "$work/\${t}.ini", section => 'jvm', setting => 'args';
    "\${t} heap": subsetting => '-Xmx', value => '512m';
    "\${t} gc": subsetting => '-XX:+UseG1GC';
    "\${t} initial heap": ensure => absent, subsetting => '-Xms';
    "\${t} max": setting => 'flags', subsetting => '--max=', value => '2';
    "\${t} pool": section => 'database', setting => 'pool', subsetting => '16',
      subsetting_separator => ',';
  }
  Resource["\${t}_setting"] {
    default: path => "$work/\${t}-secret.ini", section => 'db';
    "\${t} password": setting => 'password', value => 's3cret', show_diff => false;
    "\${t} user": setting => 'user', value => 'app';
  }
  Resource["\${t}_setting"] { "\${t} nospace":
    path => "$work/\${t}-plain.ini", section => 's', setting => 'c', value => '3',
    key_val_separator => '=';
  }
}
PUPPET

# --noop: the diff of every pending change, nothing written. A diff shows the lines around the
# change, so the file that holds the value of a show_diff => false resource gets no diff at all.
no_secret_shown() {
  ! grep -q -e s3cret -e "+++ $work/brevaki-secret.ini" <<<"$out" ||
    fail "the $1 run shows a diff of the file with a show_diff => false value:"$'\n'"$out"
}
before=$(snapshot)
apply noop --noop "$work/site.pp"
[[ $status -eq 0 ]] || fail "noop run exited with $status:"$'\n'"$out"
[[ $(snapshot) == "$before" ]] || fail "the noop run wrote"
for line in '+port = 80' '-host = 0.0.0.0' '-timeout = 30' '+timeout = 60' '+[cache]' \
  '-args = -Xmx256m -Xms1g -server' '+args = -Xms1g -server -Xmx512m' "+++ $work/brevaki.ini"; do
  grep -q -F -x -- "$line" <<<"$out" || fail "the noop run shows no \"$line\":"$'\n'"$out"
done
grep -q -F 'Brevaki_setting[brevaki timeout]/value: current_value 30, should be 60 (noop)' <<<"$out" ||
  fail "the noop run does not report the pending value:"$'\n'"$out"
no_secret_shown noop

apply first "$work/site.pp"
[[ $status -eq 2 ]] || fail "first run exited with $status:"$'\n'"$out"
no_secret_shown first
# Where the two differ, both are valid INI files that read back the same, except for one
# difference each way:
# - a new setting goes after the section's last parameter in brevaki (the uncomment ini-option
#   would put it in place of "#port = 8080"), after the commented-out line in ini_setting;
# - a list item: brevaki writes the new item with the separator given and leaves the other items'
#   text alone ("4, 8,16"); ini_subsetting rewrites the whole list ("4,8,16");
# - a changed item: ini_subsetting keeps it in its place, brevaki removes the old item and adds the
#   new one at the end. ini_subsetting's is right where order matters; brevaki's list editing
#   knows no position.
expect_file brevaki.ini '; app
log = debug
[server]
#port = 8080
timeout = 60
port = 80
reloaded = yes

[database]
pool = 4, 8,16

[jvm]
args = -server -Xmx512m -XX:+UseG1GC
flags = -v --max=2

[cache]
size = 64'
expect_file ini.ini '; app
log = debug
[server]
#port = 8080
port = 80
timeout = 60
reloaded = yes

[database]
pool = 4,8,16

[jvm]
args = -Xmx512m -server -XX:+UseG1GC
flags = --max=2 -v

[cache]
size = 64'
# key_val_separator => '=' is brevaki's nospace option, which respaces every line of the file
# ("b = 2" becomes "b=2"); ini_setting's is right, it shapes only the line it writes.
expect_file brevaki-plain.ini $'[s]\na=1\nb=2\nc=3'
expect_file ini-plain.ini $'[s]\na=1\nb = 2\nc=3'
for type in brevaki ini; do expect_file "$type-secret.ini" $'[db]\nuser = app\npassword = s3cret'; done

before=$(snapshot)
apply second "$work/site.pp"
[[ $status -eq 0 ]] || fail "second run exited with $status:"$'\n'"$out"
[[ $(snapshot) == "$before" ]] || fail "the second run wrote"

# Resources that no line can hold, and a file that cannot be written: the run is limited to files
# of 64 KiB (SIGXFSZ ignored, so a write past the limit fails with EFBIG instead of killing).
for type in brevaki ini; do
  printf '[s]\nk = v\n[db]\npool = 4,8\n' >"$work/$type-bad.ini"
  { printf '[s]\nk = v\n'; for i in $(seq 4000); do echo "key$i = value number $i"; done; } \
    >"$work/$type-big.ini"
done
cat >"$work/failing.pp" <<PUPPET
['brevaki', 'ini'].each |\$t| {
  Resource["\${t}_setting"] {
    default: path => "$work/\${t}-bad.ini", section => 's';
    "\${t} bracket": section => 'a]b', setting => 'k', value => 'v';
    "\${t} equals": setting => 'a=b', value => 'c';
    "\${t} comment": setting => 'motd', value => 'hello ;world';
    "\${t} too large": path => "$work/\${t}-big.ini", setting => 'k', value => 'w';
  }
  Resource["\${t}_subsetting"] { "\${t} two items":
    path => "$work/\${t}-bad.ini", section => 'db', setting => 'pool', subsetting => '16,32',
    subsetting_separator => ',';
  }
}
PUPPET
check_refusals() {
  expect_error 'Brevaki_setting[brevaki bracket]' "section names should not contain '[' or ']': a]b"
  expect_error 'Brevaki_setting[brevaki equals]' "param names should not contain '=': a=b"
  expect_error 'Brevaki_setting[brevaki comment]' \
    "values should not start with ';' or have white space before a ';': 'hello ;world'"
  expect_error 'Brevaki_subsetting[brevaki two items]' "list items should not contain ',': '16,32'"
}

# Under --noop, brevaki's dry run already fails the resources the real run would fail (the file
# size limit is met only by writing), where ini_setting promises changes.
before=$(snapshot)
wrapper=(bash -c 'trap "" XFSZ && ulimit -f 64 && exec "$@"' limited)
apply failing_noop --noop "$work/failing.pp"
[[ $status -eq 4 ]] || fail "failing noop run exited with $status:"$'\n'"$out"
check_refusals
[[ $(snapshot) == "$before" ]] || fail "the failing noop run wrote"

brevaki_before=$(cat "$work"/brevaki-*.ini; ls -i "$work"/brevaki-*.ini)
big_size=$(stat -c %s "$work/ini-big.ini")
apply failing "$work/failing.pp"
[[ $status -eq 6 ]] || fail "failing run exited with $status:"$'\n'"$out"
check_refusals
expect_error 'Brevaki_setting[brevaki too large]/value' "$work/brevaki-big.ini: File too large"
[[ $(cat "$work"/brevaki-*.ini; ls -i "$work"/brevaki-*.ini) == "$brevaki_before" ]] ||
  fail "brevaki's failed resources changed their files"
# brevaki is right in each case; ini_setting writes what does not read back as written:
# - "a=b = c" is the setting "a" with the value "b = c", and each later run adds the line again;
# - "motd = hello ;world" reads back as "hello" where " ;" starts a comment (brevaki reads so);
# - "[a]b]" is not a header of the section "a]b";
# - "16,32" is two items of the list, not one.
expect_file ini-bad.ini $'[s]\nk = v\na=b = c\nmotd = hello ;world\n[db]\npool = 4,8,16,32\n\n[a]b]\nk = v'
# ini_setting rewrites the file in place: its failed run left it cut short at the limit, the
# old text lost. brevaki's failed run left its copy whole.
[[ $(stat -c %s "$work/ini-big.ini") -eq 65536 && $big_size -gt 65536 ]] ||
  fail "ini_setting's failed write left $(stat -c %s "$work/ini-big.ini") of $big_size bytes"

echo "puppet apply exit codes: ${exit_codes[*]}"
[[ $failures -eq 0 ]] || exit 1
echo "Puppet types: noop, first, second and failing runs as expected, beside ini_setting"
