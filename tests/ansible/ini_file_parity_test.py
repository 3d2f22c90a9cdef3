#!/usr/bin/env python3
"""Runs brevaki.ini.ini_file on a table of tasks, each on its own file, and checks what every task
reports (changed, failed, msg, diff, backup_file) and leaves (the file's text, mode and owner,
backups, links). The same tasks then run through community.general.ini_file where it is installed,
and must come out the same, except where a row says how and why the peer differs. A second pass of
every task that wrote must change nothing. A read-only file, a mount point and a new file's
permissions while it is being created are checked apart.

Each task runs the module as Ansible runs it on a host, a Python process that AnsibleModule hands
the task's arguments, check mode and diff mode, two at a time: a playbook would spend a second of
processor time on each of the hundred tasks. The playbook path itself, a fleet of hosts with check
and diff mode, is tests/ansible/ansible_test.sh's.

Usage: ini_file_parity_test.py BREVAKI_PROGRAM
Exits 77 when ansible-playbook is not installed.
"""

import concurrent.futures
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OURS = "brevaki.ini.ini_file"
PEER = "community.general.ini_file"
VALUE_REQUIRED = "Parameter 'value(s)' must be defined if state=present and allow_no_value=False."
# The peer's backup is a timestamped copy; ours is the next free FILE.~N~.
ANY = object()


def case(name, before, args, after=ANY, msg=None, changed=True, failed=False, check=False,
         peer=None, probe=None, again=False):
    """One task on DIR/t.ini (or args["path"] with "{dir}" in it). before: the file's text, or
    None for a missing file. after: its text afterwards, None for missing, ANY for unchanged.
    peer: None (the peer must do the same), "skip" (a parameter its version lacks), or a dict
    of what it does instead. probe: more checks, a function (dir, result) -> list of problems.
    again: the task runs a second time, which must change nothing, for the lines that only
    this module writes so."""
    return dict(name=name, before=before, args=args, after=after, msg=msg, changed=changed,
                failed=failed, check=check, peer=peer, probe=probe, again=again)


def read(path):
    with open(path, encoding="utf-8", newline="") as text:
        return text.read()


def backup_holds(text):
    def probe(directory, result):
        backup = result.get("backup_file")
        if not backup or not os.path.isfile(backup):
            return ["no backup_file: %r" % backup]
        return [] if read(backup) == text else ["backup holds %r" % read(backup)]
    return probe


def no_backup(directory, result):
    extra = [name for name in os.listdir(directory) if name != "t.ini"]
    problems = ["files left beside: %s" % extra] if extra else []
    if "backup_file" in result:
        problems.append("backup_file %r" % result["backup_file"])
    return problems


def mode_owner(mode, owner, group):
    def probe(directory, result):
        status = os.stat(os.path.join(directory, "t.ini"))
        found = (stat.S_IMODE(status.st_mode), status.st_uid, status.st_gid)
        wanted = (mode, owner, group)
        return [] if found == wanted else ["mode, uid, gid %s, not %s" % (found, wanted)]
    return probe


def diff_is(before, after):
    def probe(directory, result):
        diff = result.get("diff") or {}
        header = os.path.join(directory, "t.ini") + " (content)"
        wanted = dict(before=before, after=after, before_header=header, after_header=header)
        got = dict((key, diff.get(key)) for key in wanted)
        return [] if got == wanted else ["diff %r" % got]
    return probe


def link_kept(target_text):
    def probe(directory, result):
        link = os.path.join(directory, "link.ini")
        if not os.path.islink(link):
            return ["link.ini is no longer a link"]
        return [] if read(os.path.join(directory, "t.ini")) == target_text else ["target changed"]
    return probe


def link_replaced(target_text, text):
    def probe(directory, result):
        link = os.path.join(directory, "link.ini")
        problems = [] if not os.path.islink(link) else ["link.ini is still a link"]
        if os.path.exists(link) and read(link) != text:
            problems.append("link.ini holds %r" % read(link))
        if read(os.path.join(directory, "t.ini")) != target_text:
            problems.append("the target changed: %r" % read(os.path.join(directory, "t.ini")))
        return problems
    return probe


def created_in(subdirectory, text):
    def probe(directory, result):
        path = os.path.join(directory, subdirectory, "t.ini")
        return [] if os.path.exists(path) and read(path) == text else ["%s not created" % path]
    return probe


def nothing_created(directory, result):
    return ["%s was created" % os.listdir(directory)] if os.listdir(directory) else []


def has_attribute(flag):
    def probe(directory, result):
        listed = subprocess.run(["lsattr", "-d", os.path.join(directory, "t.ini")],
                                capture_output=True, text=True).stdout.split()
        return [] if listed and flag in listed[0] else ["attributes %s" % listed]
    return probe


def chattr_works(directory):
    """Whether the file system under directory takes the "A" attribute (no atime updates)."""
    probe = os.path.join(directory, "chattr-probe")
    open(probe, "w").close()
    try:
        return subprocess.run(["chattr", "+A", probe], capture_output=True).returncode == 0
    except OSError:
        return False
    finally:
        os.unlink(probe)


def cases(with_attributes, as_root):
    s1 = "[s]\na = 1\n"
    r = "[s]\na = 1\nb = x\na = 2\n"  # a repeated option
    git = "[core]\n\trepositoryformatversion = 0\n\tfilemode = true\n\tbare = false\n"
    attributes = [
        case("attributes", s1, dict(section="s", option="a", value="2", attributes="+A"),
             "[s]\na = 2\n", "option changed", probe=has_attribute("A")),
    ] if with_attributes else []
    # Only root may give a file to another user.
    owner = [
        case("mode_owner_group_of_new_file", None,
             dict(section="s", option="a", value="1", mode="0640", owner="nobody",
                  group="nogroup"), s1, "section and option added",
             probe=mode_owner(0o640, 65534, 65534), peer=dict(after="\n" + s1)),
    ] if as_root else []
    return attributes + owner + [
        # What ini_file reports in msg, and the text it leaves.
        case("new_file", None, dict(section="s", option="a", value="1"), s1,
             "section and option added", probe=diff_is("", s1),
             # the peer starts a new file with a blank line
             peer=dict(after="\n" + s1, probe=diff_is("", "\n" + s1)), again=True),
        case("option_added", "[s]\n", dict(section="s", option="a", value="1"), s1,
             "option added"),
        # Indented files as git and Samba write them: each indented line is a setting of its own.
        case("indented_option_changed", git,
             dict(section="core", option="repositoryformatversion", value="1"),
             git.replace("= 0", "= 1"), "option changed",
             # the peer writes the changed line at the margin
             peer=dict(after=git.replace("\trepositoryformatversion = 0",
                                         "repositoryformatversion = 1"))),
        case("indented_option_removed", git, dict(section="core", option="filemode", state="absent"),
             git.replace("\tfilemode = true\n", ""), "option changed"),
        case("indented_option_added", git, dict(section="core", option="logallrefupdates",
                                                 value="true"),
             git + "\tlogallrefupdates = true\n", "option added",
             # the peer adds the line at the margin; ours lines it up with the section's
             peer=dict(after=git + "logallrefupdates = true\n")),
        case("option_changed", s1, dict(section="s", option="a", value="2"), "[s]\na = 2\n",
             "option changed"),
        case("option_unchanged", s1, dict(section="s", option="a", value="1"), ANY, "OK",
             changed=False),
        case("option_removed", s1, dict(section="s", option="a", state="absent"), "[s]\n",
             "option changed"),
        case("section_removed", s1 + "[t]\nb = 2\n", dict(section="s", state="absent"),
             "[t]\nb = 2\n", "section removed"),
        case("absent_from_missing_file", None, dict(section="s", option="a", state="absent"),
             None, "OK", changed=False),
        case("only_section_added", s1, dict(section="t", allow_no_value=True),
             s1 + "\n[t]\n", "only section added",
             peer=dict(after=s1 + "[t]\n")),  # ours puts a blank line between sections
        case("section_and_option_added", s1, dict(section="t", option="b", value="2"),
             s1 + "\n[t]\nb = 2\n", "section and option added",
             peer=dict(after=s1 + "[t]\nb = 2\n")),
        case("global_option_added", s1, dict(option="g", value="0"), "g = 0\n" + s1,
             "option added"),
        # A changed line keeps its own spacing where the peer writes it afresh.
        case("changed_line_keeps_its_spacing", "[s]\na=1\n",
             dict(section="s", option="a", value="2"), "[s]\na=2\n", "option changed",
             peer=dict(after="[s]\na = 2\n")),
        case("DEFAULT_header_below_globals", "g = 0\n[DEFAULT]\nfoo = 1\n",
             dict(section="DEFAULT", option="foo", value="2"), "g = 0\n[DEFAULT]\nfoo = 2\n",
             "option changed"),

        # A value is needed, unless allow_no_value asks for a bare name.
        case("value_required", s1, dict(section="s", option="b"), ANY, VALUE_REQUIRED,
             changed=False, failed=True),
        case("bare_name_added", s1, dict(section="s", option="b", allow_no_value=True),
             s1 + "b\n", "option added", again=True),
        case("bare_name_replaces_value", s1, dict(section="s", option="a", allow_no_value=True),
             "[s]\na\n", "option changed", again=True),
        # brevaki judges the name; the peer writes "a=b" as a name and a value.
        case("bare_name_checked", s1, dict(section="s", option="a=b", allow_no_value=True), ANY,
             "param names should not contain '=': a=b", changed=False, failed=True,
             peer=dict(after=s1 + "a=b\n", msg="option added", changed=True, failed=False)),
        case("bare_name_in_new_file", None, dict(option="flag", allow_no_value=True), "flag\n",
             "option added", peer=dict(after="flag\n\n")),

        # no_extra_spaces shapes the line written, and no other.
        case("no_extra_spaces_changed_line", "[s]\na = 1\nb = 2\n",
             dict(section="s", option="b", value="3", no_extra_spaces=True),
             "[s]\na = 1\nb=3\n", "option changed", again=True),
        case("no_extra_spaces_new_line", "[s]\na = 1\n",
             dict(section="s", option="c", value="3", no_extra_spaces=True),
             "[s]\na = 1\nc=3\n", "option added"),

        # create, and the directories above a new file.
        case("create_false_missing_file", None,
             dict(section="s", option="a", value="1", create=False), None,
             "Destination {dir}/t.ini does not exist!", changed=False, failed=True),
        case("create_makes_directories", None,
             dict(path="{dir}/sub/dir/t.ini", section="s", option="a", value="1"), None,
             "section and option added",
             probe=created_in("sub/dir", s1), peer=dict(probe=created_in("sub/dir", "\n" + s1))),

        # Check mode and diff mode.
        case("check_reports_and_writes_nothing", s1, dict(section="s", option="a", value="2"),
             ANY, "option changed", check=True, probe=diff_is(s1, "[s]\na = 2\n")),
        case("check_new_file_in_missing_directory", None,
             dict(path="{dir}/sub/t.ini", section="s", option="a", value="1"), None,
             "section and option added", check=True, probe=nothing_created),
        case("check_with_backup_keeps_none", s1,
             dict(section="s", option="a", value="2", backup=True), ANY, "option changed",
             check=True, probe=no_backup),
        # The line ends stay; a last line gets one, as ini_file gives it.
        case("diff_with_line_ends_kept", "[s]\r\na = 1\r\nb = 2",
             dict(section="s", option="a", value="2"), "[s]\r\na = 2\r\nb = 2\r\n",
             "option changed",
             probe=diff_is("[s]\r\na = 1\r\nb = 2", "[s]\r\na = 2\r\nb = 2\r\n"),
             peer=dict(after="[s]\na = 2\nb = 2\n",
                       probe=diff_is("[s]\na = 1\nb = 2", "[s]\na = 2\nb = 2\n")), again=True),

        # backup_file names a backup that holds the old text, also through a symbolic link.
        case("backup", s1, dict(section="s", option="a", value="2", backup=True),
             "[s]\na = 2\n", "option changed", probe=backup_holds(s1)),
        case("backup_through_link", s1,
             dict(path="{dir}/link.ini", section="s", option="a", value="2", backup=True),
             "[s]\na = 2\n", "option changed",
             probe=lambda d, r: backup_holds(s1)(d, r) + link_kept("[s]\na = 2\n")(d, r),
             peer="skip"),
        case("follow_false_replaces_the_link", s1,
             dict(path="{dir}/link.ini", section="s", option="a", value="2", follow=False),
             ANY, "option changed", probe=link_replaced(s1, "[s]\na = 2\n"), peer="skip",
             again=True),
        case("follow_false_unchanged_keeps_the_link", s1,
             dict(path="{dir}/link.ini", section="s", option="a", value="1", follow=False),
             ANY, "OK", changed=False, probe=link_kept(s1), peer="skip"),

        # Ansible's file attributes.
        case("mode_alone_is_a_change", s1, dict(section="s", option="a", value="1", mode="0600"),
             ANY, "OK", probe=mode_owner(0o600, os.geteuid(), os.getegid())),
        case("selinux_context_where_selinux_is_off", s1,
             dict(section="s", option="a", value="2", setype="etc_t"), "[s]\na = 2\n",
             "option changed"),

        # ini_file's newer parameters.
        case("section_has_values_selects", "[s]\nk = v\n",
             dict(section="s", option="a", value="1", section_has_values=[dict(option="k",
                                                                              value="v")]),
             "[s]\nk = v\na = 1\n", "option added", peer="skip"),
        case("section_has_values_creates", s1,
             dict(section="t", option="a", value="2", section_has_values=[dict(option="k",
                                                                              values=["v"])]),
             s1 + "\n[t]\nk = v\na = 2\n", "section and option added", peer="skip", again=True),
        case("section_has_values_one_section_per_name", "[s]\nk = w\n",
             dict(section="s", option="a", value="1",
                  section_has_values=[dict(option="k", value="v")]), ANY,
             "section [s] is there without the values of section_has_values, and brevaki "
             "keeps one section per name", changed=False, failed=True, peer="skip"),
        case("section_has_values_absent_elsewhere", "[s]\nk = w\na = 1\n",
             dict(section="s", option="a", state="absent",
                  section_has_values=[dict(option="k", value="v")]), ANY, "OK",
             changed=False, peer="skip"),
        case("ignore_spaces", "[s]\na=1\n",
             dict(section="s", option="a", value="1", ignore_spaces=True), ANY, "OK",
             changed=False, peer="skip"),
        # The peer calls it a change; brevaki does not tell the two apart.
        case("modify_inactive_option", "[s]\n# a = 0\nb = 2\n",
             dict(section="s", option="a", value="1"), "[s]\na = 1\nb = 2\n", "option added",
             peer=dict(msg="option changed")),
        # A repeated option, through brevaki --all.
        case("exclusive_leaves_one_line", "[test]\nactive = false\nactive = false\n",
             dict(section="test", option="active", value="true"), "[test]\nactive = true\n",
             "option changed", again=True),
        case("values_replace_the_others", r,
             dict(section="s", option="a", values=["2", "3"]), "[s]\na = 3\nb = x\na = 2\n",
             "option changed", again=True),
        case("values_added_below_the_last", r,
             dict(section="s", option="a", values=["1", "2", "3", "1"]),
             r + "a = 3\n", "option added"),
        case("values_in_another_order_change_nothing", r,
             dict(section="s", option="a", values=["2", "1"]), ANY, "OK", changed=False),
        case("not_exclusive_adds", r,
             dict(section="s", option="a", values=["2", "3"], exclusive=False), r + "a = 3\n",
             "option added"),
        case("not_exclusive_removes_those_named", r,
             dict(section="s", option="a", value="1", state="absent", exclusive=False),
             "[s]\nb = x\na = 2\n", "option changed"),
        case("not_exclusive_removes_nothing_unnamed", r,
             dict(section="s", option="a", state="absent", exclusive=False), ANY, "OK",
             changed=False),
        # The single value keeps the first line's place; the peer keeps the line that holds it.
        case("value_at_the_first_line", r, dict(section="s", option="a", value="2"),
             "[s]\na = 2\nb = x\n", "option changed", peer=dict(after="[s]\nb = x\na = 2\n")),

        # Our own parameters.
        case("list_item_added", "[s]\npool = 4, 8\n",
             dict(section="s", option="pool", value="16", list=True), "[s]\npool = 4, 8, 16\n",
             "option changed", peer="skip"),
        case("content_merged", s1, dict(content="[s]\na = 2\n[t]\nb = 3\n"),
             "[s]\na = 2\n\n[t]\nb = 3\n", "content merged", peer="skip", again=True),
    ]


def prepare(directory, row):
    os.makedirs(directory)
    if row["before"] is not None:
        with open(os.path.join(directory, "t.ini"), "w", encoding="utf-8", newline="") as text:
            text.write(row["before"])
        if "link.ini" in row["args"].get("path", ""):
            os.symlink("t.ini", os.path.join(directory, "link.ini"))


def task_args(directory, row):
    args = dict(row["args"])
    args["path"] = args.get("path", "{dir}/t.ini").replace("{dir}", directory)
    return args


SECOND_PASS = " again"


PEER_MODULE = "ansible_collections.community.general.plugins.modules.ini_file"


def module_path(name):
    """How Python runs the module: ours as its file in the tree; the peer by its module name, as
    its own folder, where modules such as pkgutil stand, must not come first on the path. None
    where the peer is not installed."""
    if name == OURS:
        return os.path.join(SOURCE_DIR, "integrations", "ansible", "ansible_collections", "brevaki",
                            "ini", "plugins", "modules", "ini_file.py")
    found = subprocess.run([ansible_python(), "-c", "import " + PEER_MODULE],
                           capture_output=True, text=True, cwd="/")
    return PEER_MODULE if found.returncode == 0 else None


def run_table_tasks(module, rows, again, base, env):
    """Every row's task, then again those of the rows in again, under the name with SECOND_PASS;
    the results by task name."""
    path = module_path(module)
    tasks = [(row, "") for row in rows]

    def run(task):
        row, suffix = task
        result = run_module(path, task_args(os.path.join(base, row["name"]), row),
                            check=row["check"], env=env)
        return row["name"] + suffix, result

    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        results = dict(pool.map(run, tasks))
        results.update(pool.map(run, [(row, SECOND_PASS) for row in again]))
    return results


def expected(row, peer):
    wanted = dict(row)
    if peer and isinstance(row["peer"], dict):
        wanted.update(row["peer"])
    return wanted


def check_row(directory, row, result, wanted):
    problems = []
    for key in ("changed", "failed"):
        if bool(result.get(key)) != wanted[key]:
            problems.append("%s is %r" % (key, result.get(key)))
    msg = wanted["msg"].replace("{dir}", directory) if wanted["msg"] else None
    if msg is not None and result.get("msg") != msg:
        problems.append("msg %r" % result.get("msg"))
    file_path = os.path.join(directory, "t.ini")
    text = read(file_path) if os.path.exists(file_path) else None
    after = row["before"] if wanted["after"] is ANY else wanted["after"]
    if wanted["after"] is not ANY or row["before"] is not None:
        if text != after:
            problems.append("file holds %r, not %r" % (text, after))
    if wanted["probe"]:
        problems += wanted["probe"](directory, result)
    return problems


def run_table(env, work, failures):
    """The table through our module, each task twice (the second time must change nothing; the
    file is compared after it), and through the peer at the same time, once."""
    os.makedirs(work)
    with_attributes = chattr_works(work)
    if not with_attributes:
        print("SKIP attributes: the file system here takes no chattr attributes")
    if os.geteuid() != 0:
        print("SKIP owner and group of a new file: giving a file away needs root")
    rows = cases(with_attributes, os.geteuid() == 0)
    peer = module_path(PEER) is not None
    for module, is_peer in [(OURS, False)] + ([(PEER, True)] if peer else []):
        base = os.path.join(work, "peer" if is_peer else "ours")
        selected = [row for row in rows if not (is_peer and row["peer"] == "skip")]
        for row in selected:
            prepare(os.path.join(base, row["name"]), row)
        again = [] if is_peer else [row for row in rows if row["again"]]
        results = run_table_tasks(module, selected, again, base, env)
        for row in selected:
            directory = os.path.join(base, row["name"])
            result = results.get(row["name"], {})
            for problem in check_row(directory, row, result, expected(row, is_peer)):
                failures.append("%s %s: %s" % (module, row["name"], problem))
        for row in again:
            if results.get(row["name"] + SECOND_PASS, {}).get("changed"):
                failures.append("%s %s: the second run changed it" % (module, row["name"]))
    return len(rows), peer


def ansible_python():
    """The Python that Ansible runs on, which can import its module_utils: the one named in
    ansible-playbook's first line, not necessarily the python3 first on PATH."""
    with open(shutil.which("ansible-playbook")) as script:
        first = script.readline()
    return first[2:].split()[0] if first.startswith("#!") else "/usr/bin/python3"


def run_module(path, args, check=False, user=None, env=None):
    """Runs a module once as Ansible runs it on a host: AnsibleModule takes the task's arguments,
    and check and diff mode, on standard input; optionally as another user."""
    payload = dict(args, _ansible_check_mode=check, _ansible_diff=True,
                   _ansible_tmpdir=tempfile.gettempdir())
    words = [ansible_python()] + (["-m", path] if path == PEER_MODULE else [path])
    if user is not None:
        words = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups"] + words
    done = subprocess.run(words, input=json.dumps(dict(ANSIBLE_MODULE_ARGS=payload)),
                          capture_output=True, text=True, cwd="/", env=env)
    try:
        return json.loads(done.stdout)
    except ValueError:
        return dict(failed=True, msg="no result: " + done.stdout + done.stderr)


def run_module_directly(args, user=None, check=False):
    """Runs our module once, as run_module does."""
    return run_module(module_path(OURS), args, check=check, user=user)


def run_read_only(program, work, failures):
    """A file the task may read but not write: unchanged is "ok", a change fails with brevaki's
    message, and check mode reports it."""
    if os.geteuid() != 0:
        print("SKIP read-only file: becoming another user needs root")
        return
    # Every directory above the file must be open to the other user.
    directory = tempfile.mkdtemp(dir=work)
    os.chmod(directory, 0o755)
    path = os.path.join(directory, "t.ini")
    with open(path, "w") as text:
        text.write("[s]\na = 1\n")
    os.chmod(path, 0o644)
    rows = [("1", False, dict(changed=False, msg="OK")),
            ("2", True, dict(changed=True, msg="option changed")),
            ("2", False, dict(failed=True, msg=path + ": Permission denied"))]
    for value, check, wanted in rows:
        result = run_module_directly(dict(path=path, section="s", option="a", value=value,
                                          executable=program), user=65534, check=check)
        got = dict((key, result.get(key, False if key != "msg" else None)) for key in wanted)
        if got != wanted:
            failures.append("read-only value=%s check=%s: %r" % (value, check, result))
    if read(path) != "[s]\na = 1\n":
        failures.append("read-only: the file changed")


def run_new_file_permissions(program, work, failures):
    """A new file is never more open than asked, even before the module gives it its mode: a
    wrapper around brevaki notes the file's mode the moment brevaki has created it."""
    directory = os.path.join(work, "permissions")
    os.makedirs(directory)
    probe = os.path.join(directory, "brevaki-probe")
    log = os.path.join(directory, "modes")
    path = os.path.join(directory, "t.ini")
    with open(probe, "w") as script:
        script.write('#!/bin/sh\n"%s" "$@"; status=$?\nstat -c %%a "%s" >>"%s" 2>/dev/null\n'
                     'exit $status\n' % (program, path, log))
    os.chmod(probe, 0o755)
    for mode in ("0600", "0640"):
        if os.path.exists(path):
            os.unlink(path)
        result = run_module_directly(dict(path=path, section="s", option="a", value="1",
                                          mode=mode, executable=probe))
        if result.get("failed") or oct(stat.S_IMODE(os.stat(path).st_mode)) != oct(int(mode, 8)):
            failures.append("new file with mode %s: %r" % (mode, result))
    seen = []
    if os.path.exists(log):
        with open(log) as modes:
            seen = modes.read().split()
    if seen != ["600", "600"]:
        failures.append("a new file stood with modes %s before it got its own" % seen)


def run_mount_point(program, work, failures):
    """A file that cannot be replaced (a mount point): unsafe_writes rewrites it in place."""
    directory = os.path.join(work, "mount")
    os.makedirs(directory)
    path = os.path.join(directory, "t.ini")
    source = os.path.join(directory, "source.ini")
    for name in (path, source):
        with open(name, "w") as text:
            text.write("[s]\na = 1\n")
    if subprocess.run(["mount", "--bind", source, path], capture_output=True).returncode != 0:
        print("SKIP unsafe_writes: cannot bind-mount a file here")
        return
    try:
        args = dict(path=path, section="s", option="a", value="2", executable=program)
        refused = run_module_directly(args)
        if not refused.get("failed") or "--inplace" not in refused.get("msg", ""):
            failures.append("mount point without unsafe_writes: %r" % refused)
        done = run_module_directly(dict(args, unsafe_writes=True))
        if not done.get("changed") or read(source) != "[s]\na = 2\n":
            failures.append("mount point with unsafe_writes: %r" % done)
    finally:
        subprocess.run(["umount", path])


def main():
    program = os.path.abspath(sys.argv[1])
    for tool in ("ansible-playbook", "ansible-doc"):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed" % tool)
            return 77
    work = tempfile.mkdtemp()
    env = dict(os.environ,
               ANSIBLE_COLLECTIONS_PATH=os.path.join(SOURCE_DIR, "integrations", "ansible") + ":"
               + os.environ.get("ANSIBLE_COLLECTIONS_PATH", "/usr/share/ansible/collections"),
               ANSIBLE_LOCAL_TEMP=os.path.join(work, "tmp"),
               ANSIBLE_REMOTE_TEMP=os.path.join(work, "tmp"),
               ANSIBLE_STDOUT_CALLBACK="json", ANSIBLE_NOCOLOR="1",
               ANSIBLE_RETRY_FILES_ENABLED="0", ANSIBLE_DEPRECATION_WARNINGS="0",
               ANSIBLE_PIPELINING="1",
               ANSIBLE_PYTHON_INTERPRETER=ansible_python(),
               PATH=os.path.dirname(program) + os.pathsep + os.environ["PATH"])
    failures = []
    try:
        count, peer = run_table(env, os.path.join(work, "table"), failures)
        run_read_only(program, tempfile.gettempdir(), failures)
        run_new_file_permissions(program, work, failures)
        if os.geteuid() == 0:
            run_mount_point(program, work, failures)
        else:
            print("SKIP unsafe_writes: bind-mounting a file needs root")
    finally:
        if failures:
            print("Kept for a look: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print("ini_file parity: %d tasks as expected%s" % (
        count, ", side by side with " + PEER if peer else "; " + PEER + " is not installed"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
