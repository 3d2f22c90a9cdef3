#!/usr/bin/env bash
# Runs brevaki's Ansible module the way a fleet runs it: ansible-playbook over an inventory of three
# hosts on the local connection, each with its own directory and file, two forks. The first run
# changes every host, a second identical run changes none, a --check --diff run shows the diff and
# writes nothing, and a value that no line can hold fails with brevaki's own message. ansible-doc
# renders the module's documentation.
# Usage: ansible_test.sh BREVAKI_PROGRAM
set -uo pipefail

program=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
for tool in ansible-playbook ansible-doc; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

export ANSIBLE_COLLECTIONS_PATH=$source_dir/integrations/ansible
export ANSIBLE_LOCAL_TEMP=$work/tmp ANSIBLE_REMOTE_TEMP=$work/tmp
export ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 ANSIBLE_RETRY_FILES_ENABLED=0
export ANSIBLE_FORKS=2 ANSIBLE_HOST_KEY_CHECKING=0 ANSIBLE_DEPRECATION_WARNINGS=0
export PATH=$(dirname "$program"):$PATH

hosts=(alpha beta gamma)
{
  echo "[fleet]"
  for host in "${hosts[@]}"; do
    mkdir -p "$work/$host"
    printf '; %s\n[server]\nhost = 0.0.0.0\n#port = 8080\n\n[database]\npool = 4, 8\n' \
      "$host" >"$work/$host/app.ini"
    echo "$host ansible_connection=local ansible_python_interpreter=/usr/bin/python3 dir=$work/$host"
  done
} >"$work/inventory"

cat >"$work/site.yml" <<'YAML'
- hosts: fleet
  gather_facts: false
  tasks:
    - name: Serve on port 80
      brevaki.ini.ini_file:
        path: "{{ dir }}/app.ini"
        section: server
        option: port
        value: "80"
    - name: One more pool size
      brevaki.ini.ini_file:
        path: "{{ dir }}/app.ini"
        section: database
        option: pool
        value: "16"
        list: true
YAML

playbook() { ansible-playbook -i "$work/inventory" "$@" 2>&1; }
# The recap's "changed=N" of every host, in inventory order.
changed_counts() {
  local host
  for host in "${hosts[@]}"; do
    grep -E "^$host +:" <<<"$1" | grep -o -E 'changed=[0-9]+'
  done | tr '\n' ' '
}
snapshot() { for host in "${hosts[@]}"; do cat "$work/$host/app.ini"; ls -i "$work/$host"; done; }

expected=$(for host in "${hosts[@]}"; do
  printf '; %s\n[server]\nhost = 0.0.0.0\nport = 80\n\n[database]\npool = 4, 8, 16\n' "$host"; done)

# --check --diff first: every host would change, the diff says how, nothing is written.
before=$(snapshot)
out=$(playbook --check --diff "$work/site.yml")
[[ $(changed_counts "$out") == "changed=2 changed=2 changed=2 " ]] ||
  fail "check run: $(changed_counts "$out")"$'\n'"$out"
grep -q -F -x -- '-#port = 8080' <<<"$out" && grep -q -F -x -- '+port = 80' <<<"$out" &&
  grep -q -F -x -- '+pool = 4, 8, 16' <<<"$out" || fail "check run shows no diff:"$'\n'"$out"
[[ $(snapshot) == "$before" ]] || fail "check run wrote"

out=$(playbook "$work/site.yml")
[[ $(changed_counts "$out") == "changed=2 changed=2 changed=2 " ]] ||
  fail "first run: $(changed_counts "$out")"$'\n'"$out"
[[ $(for host in "${hosts[@]}"; do cat "$work/$host/app.ini"; done) == "$expected" ]] ||
  fail "first run wrote:"$'\n'"$(for host in "${hosts[@]}"; do cat "$work/$host/app.ini"; done)"

before=$(snapshot)
out=$(playbook "$work/site.yml")
[[ $(changed_counts "$out") == "changed=0 changed=0 changed=0 " ]] ||
  fail "second run: $(changed_counts "$out")"$'\n'"$out"
[[ $(snapshot) == "$before" ]] || fail "second run wrote"

cat >"$work/bad.yml" <<'YAML'
- hosts: alpha
  gather_facts: false
  tasks:
    - brevaki.ini.ini_file:
        path: "{{ dir }}/app.ini"
        section: server
        option: motd
        value: "hello ;world"
YAML
out=$(playbook "$work/bad.yml")
grep -q -F "\"msg\": \"values should not start with ';' or have white space before a ';': 'hello ;world'\"" <<<"$out" ||
  fail "a bad value does not fail with brevaki's message:"$'\n'"$out"
[[ $(snapshot) == "$before" ]] || fail "the failed run wrote"

out=$(ansible-doc brevaki.ini.ini_file 2>&1)
grep -q "modify_inactive_option" <<<"$out" && grep -q "EXAMPLES" <<<"$out" ||
  fail "ansible-doc does not render the module:"$'\n'"$out"

[[ $failures -eq 0 ]] || exit 1
echo "Ansible module: check, first, second and failing runs over ${#hosts[@]} hosts as expected"
