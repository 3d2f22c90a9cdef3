# -*- coding: utf-8 -*-
# brevaki's Ansible module: sets, deletes and merges INI settings through the brevaki program, so
# that an edit changes only the lines it touches and the file is replaced only when its text
# changed, keeping owner, permissions, ACLs and SELinux label.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: ini_file
short_description: Set, delete or merge settings in INI files with brevaki
description:
  - Adds, changes or removes a section, a parameter or one item of a list value in an INI file,
    or merges a whole INI text into it, by running the C(brevaki) program on the managed host.
  - Only the lines that the edit touches change; comments, blank lines, order, spacing, byte-order
    mark and line endings stay byte for byte. The file is written only when its text changed,
    atomically by default, under an advisory lock, and the new file keeps the owner, group,
    permission bits, ACL entries and extended attributes (the SELinux label) of the old one, or
    the task fails and the file is left alone.
  - A task written for C(community.general.ini_file) moves over by changing the module's name;
    the collection's README lists where the two differ.
  - Supports check mode (C(brevaki --check)) and diff mode (C(brevaki --diff)).
version_added: "0.9.6"
author: brevaki maintainers
requirements:
  - the C(brevaki) program on the managed host
extends_documentation_fragment:
  - ansible.builtin.files
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
options:
  path:
    description:
      - The INI file. Symbolic links are followed unless I(follow=false).
    type: path
    required: true
    aliases: [dest]
  section:
    description:
      - The section. Leave it out, or give an empty string, for the global parameters that stand
        before the first section header; C(DEFAULT) names them too, under an explicit
        C([DEFAULT]) header.
    type: str
  section_has_values:
    description:
      - Conditions on the section, each an I(option) with the I(value) (or one of the I(values))
        it must hold there, or with neither, just present.
      - With I(state=present), a section that is missing is created with these options first; a
        section that is there but does not meet them fails the task, as brevaki keeps one
        section per name.
      - With I(state=absent), the task changes the section only where it meets them.
    type: list
    elements: dict
    suboptions:
      option:
        description: The option that the section must hold.
        type: str
        required: true
      value:
        description: The value it must have.
        type: str
      values:
        description: The values of which it must have one.
        type: list
        elements: str
  option:
    description:
      - The parameter. Without it, I(state=present) makes sure the section exists and
        I(state=absent) removes the whole section.
    type: str
    aliases: [key]
  value:
    description:
      - The value for I(state=present). With I(list=true), the one list item to add or, with
        I(state=absent), to remove.
    type: str
  values:
    description:
      - The values of an option that stands on several lines of the section (C(value=v) is
        C(values=[v])). See I(exclusive).
    type: list
    elements: str
  exclusive:
    description:
      - With C(true), I(state=present) leaves the option's lines holding exactly I(values); a
        line that holds one keeps it, the others take the values no line holds, or go, and
        values left over are added below the last line; a single value stays on one line, at
        the first line's place. I(state=absent) removes every line of the option.
      - With C(false), I(state=present) adds a line for each value that no line holds, and
        I(state=absent) removes the lines that hold one of I(values); the option's other lines
        stay.
    type: bool
    default: true
  state:
    description: Whether the section, parameter or list item is to be there.
    type: str
    choices: [absent, present]
    default: present
  backup:
    description:
      - Keep the old file, when it is written, as C(FILE.~N~) with the next free N beside the
        file itself (beside the target of a symbolic link that is followed); I(backup_file)
        names it. Check mode keeps no backup.
    type: bool
    default: false
  create:
    description:
      - Create the file, and the directories above it, when it is missing. With C(false) a
        missing file fails the task.
    type: bool
    default: true
  allow_no_value:
    description:
      - With I(state=present), an I(option) without I(value) is written as its bare name, a line
        without C(=). Without this, such a task fails.
    type: bool
    default: false
  no_extra_spaces:
    description:
      - Write the lines the task adds or changes as C(name=value) instead of C(name = value).
        Every other line keeps its spacing.
    type: bool
    default: false
  ignore_spaces:
    description:
      - Accepted for C(community.general.ini_file)'s tasks. brevaki compares values, never the
        spacing around C(=), so a line whose value is already right is never rewritten, whatever
        this says.
    type: bool
    default: false
  follow:
    description:
      - With C(true), a symbolic link is followed and its target edited. With C(false), a change
        replaces the link itself by a regular file that holds the edited text; the target stays
        as it was.
    type: bool
    default: true
  modify_inactive_option:
    description:
      - When the section lacks the parameter but holds a commented-out assignment of it
        (C(#name = value), C(;name=value)), set the value on that line instead of adding one.
    type: bool
    default: true
  list:
    description:
      - Treat the value as a list and I(value) as one item of it, added by I(state=present) and
        removed by I(state=absent); items are separated by commas unless I(list_separator) says
        otherwise.
    type: bool
    default: false
  list_separator:
    description:
      - The separator of list items; an empty string means any white space.
    type: str
  content:
    description:
      - An INI text to merge into the file, every parameter of it set in its section (into
        I(section) alone when that is given). Cannot be used with I(option) or I(value).
    type: str
  existing:
    description:
      - Fail instead of creating what is missing, at the level named, the C(file), the
        C(section) or the C(param) itself.
    type: str
    choices: [file, section, param]
  ini_options:
    description:
      - More layout options of brevaki's C(--ini-options).
    type: list
    elements: str
    choices: [nospace, nospaceedit, space, sectionspace, ignoreindent, uncomment]
    default: []
  inplace:
    description:
      - Rewrite the file in place instead of replacing it, for a file that cannot be replaced,
        such as a file bind-mounted into a container. Not atomic. I(unsafe_writes=true) does the
        same only where replacing the file is refused.
    type: bool
    default: false
  executable:
    description: The brevaki program, by name on the managed host's PATH or by path.
    type: str
    default: brevaki
notes:
  - I(changed) is true exactly when the file's text changed, or the file attributes the task
    names did.
  - A failure reports brevaki's own one-line message as I(msg).
  - The lines of a repeated option are edited with brevaki's C(--all).
  - A file that the task may read but not write is only read when the task changes nothing.
  - A new file never exists with wider permissions than I(mode) (or the umask) gives it; it is
    created for its owner alone and then given its attributes.
"""

EXAMPLES = r"""
- name: Listen on all addresses
  brevaki.ini.ini_file:
    path: /etc/app/app.ini
    section: server
    option: host
    value: 0.0.0.0
    mode: "0640"
    owner: root
    group: app

- name: Add a worker pool size to a comma-separated list
  brevaki.ini.ini_file:
    path: /etc/app/app.ini
    section: database
    option: pool
    value: "16"
    list: true

- name: Remove a parameter
  brevaki.ini.ini_file:
    path: /etc/app/app.ini
    section: server
    option: debug
    state: absent

- name: Exactly these two extensions, one line each
  brevaki.ini.ini_file:
    path: /etc/php/8.2/cli/conf.d/app.ini
    section: PHP
    option: extension
    values: [redis, intl]

- name: A flag without a value
  brevaki.ini.ini_file:
    path: /etc/mysql/conf.d/app.cnf
    section: mysqld
    option: skip-name-resolve
    allow_no_value: true

- name: Merge the site's settings, keeping a numbered backup
  brevaki.ini.ini_file:
    path: /etc/app/app.ini
    content: |
      [server]
      port = 80
    backup: true
"""

RETURN = r"""
path:
  description: The INI file.
  returned: always
  type: str
  sample: /etc/app/app.ini
msg:
  description:
    - What the task did, in C(community.general.ini_file)'s words - C(OK),
      C(option added), C(option changed), C(section and option added), C(only section added),
      C(section removed) - or C(content merged) for I(content).
  returned: always
  type: str
  sample: option changed
diff:
  description:
    - The file's text before and after, with headers. Empty texts unless in diff mode.
  returned: always
  type: dict
  sample:
    before: "[server]\nport = 8080\n"
    after: "[server]\nport = 80\n"
    before_header: "/etc/app/app.ini (content)"
    after_header: "/etc/app/app.ini (content)"
backup_file:
  description: The backup that this run made.
  returned: when I(backup=true) and the file changed
  type: str
  sample: /etc/app/app.ini.~1~
cmd:
  description: The brevaki command line that ran.
  returned: always
  type: list
  elements: str
"""

import glob
import json
import os
import re
import shutil
import subprocess
import tempfile

from ansible.module_utils.basic import AnsibleModule

VALUE_REQUIRED = (
    "Parameter 'value(s)' must be defined if state=present and allow_no_value=False."
)
# The end of brevaki's message for a file it may not replace but may rewrite in place.
IN_PLACE_HINT = "; --inplace edits the file itself"
FILE_ATTRIBUTES = ("mode", "owner", "group", "seuser", "serole", "setype", "selevel", "attributes")


class Outcome(object):
    """What one brevaki run reported: its status, standard output and the lines of standard
    error."""

    def __init__(self, status, out, err):
        self.status = status
        self.out = out
        self.err = err
        self.lines = [line for line in err.decode("utf-8", "replace").splitlines() if line]

    @property
    def changed(self):
        return bool(self.lines) and self.lines[-1].startswith("changed:")

    @property
    def message(self):
        # brevaki's message is its first line; a misuse of the command line adds the usage text.
        return self.lines[0] if self.lines else "brevaki failed with status %d" % self.status


def numbered_backups(path):
    """The numbers N of the file's backups path.~N~."""
    numbers = set()
    for name in glob.glob(glob.escape(path) + ".~*~"):
        match = re.fullmatch(r"\.~([0-9]+)~", name[len(path):])
        if match:
            numbers.add(int(match.group(1)))
    return numbers


def apply_unified_diff(before, diff):
    """The text that brevaki's unified diff makes of before (bytes), or None where the diff does
    not fit it: the file changed between the two reads."""
    old = before.split(b"\n")
    # split leaves an empty last item for a text that ends in a line feed; the line "ends" with
    # the feed unless the diff says "\ No newline at end of file".
    lines = [line + b"\n" for line in old[:-1]] + ([old[-1]] if old[-1] else [])
    result = []
    position = 0
    pending = None  # the list that the last hunk line went to, for a "\ No newline" marker
    for line in diff.split(b"\n")[:-1] if diff.endswith(b"\n") else diff.split(b"\n"):
        if line.startswith(b"--- ") or line.startswith(b"+++ "):
            continue
        match = re.match(rb"@@ -(\d+)(?:,(\d+))? \+\d+(?:,\d+)? @@", line)
        if match:
            start = int(match.group(1))
            count = 1 if match.group(2) is None else int(match.group(2))
            start = start - 1 if count > 0 else start
            if start < position:
                return None
            result.extend(lines[position:start])
            position = start
            continue
        if line.startswith(b"\\"):
            if pending is None or not pending[-1].endswith(b"\n"):
                return None
            pending[-1] = pending[-1][:-1]
            continue
        kind, text = line[:1], line[1:] + b"\n"
        if kind in (b" ", b"-"):
            if position >= len(lines) or lines[position].rstrip(b"\n") != text.rstrip(b"\n"):
                return None
            position += 1
        if kind in (b" ", b"+"):
            result.append(text)
            pending = result
        elif kind == b"-":
            pending = [text]
        else:
            return None
    result.extend(lines[position:])
    return b"".join(result)


def distinct(values):
    """The values without repeats, in their order."""
    seen = []
    for value in values:
        if value not in seen:
            seen.append(value)
    return seen


def exclusive_values(existing, wanted):
    """The values that the lines of a repeated option hold after ini_file's exclusive edit: a
    line that holds a wanted value keeps it (the first such line of each value), the other lines
    take the wanted values that no line holds, in order, or go, and values left over follow."""
    unplaced = [value for value in wanted if value not in existing]
    kept = []
    result = []
    for value in existing:
        if value in wanted and value not in kept:
            kept.append(value)
            result.append(value)
        elif unplaced:
            result.append(unplaced.pop(0))
    return result + unplaced


class IniFileTask(object):
    """One task: the parameters checked, the file looked at, brevaki run, and the result in
    community.general.ini_file's shape."""

    def __init__(self, module):
        self.module = module
        self.p = module.params
        self.path = self.p["path"]
        self.executable = self.p["executable"]
        if os.sep not in self.executable:
            self.executable = module.get_bin_path(self.executable, required=True)
        self.section = self.p["section"] if self.p["section"] is not None else ""
        self.check_mode = module.check_mode
        self.cmd = []
        self.temporary_paths = []
        self.replaces_link = False
        self.new_backups = set()
        self.backup_base = None  # where the backups are, when not beside the edited file
        self.existing = None  # the values of a repeated option's lines, where the task read them
        self.target_values = self.wanted_values()  # what those lines hold after the task

    def fail(self, msg, **extra):
        self.remove_temporary_paths()
        self.module.fail_json(msg=msg, path=self.path, **extra)

    def remove_temporary_paths(self):
        for path in self.temporary_paths:
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
            elif os.path.lexists(path):
                os.unlink(path)
        self.temporary_paths = []

    # The checks ini_file makes of its parameters, with its messages.
    def check_parameters(self):
        p = self.p
        if p["list"] and (p["values"] is not None or not p["exclusive"]):
            self.fail("list edits one value as a list of items; values and exclusive=false "
                      "edit the lines of a repeated option")
        if p["state"] == "absent" and p["content"] is not None:
            self.fail("content merges settings; it cannot be used with state=absent")
        if (p["state"] == "present" and p["option"] is not None and not self.wanted_values()
                and not p["allow_no_value"]):
            self.fail(VALUE_REQUIRED)
        # Only the last operation of a run may take words that begin with "--".
        if len(self.wanted_values()) > 1 and any(v.startswith("--") for v in p["values"]):
            self.fail("values should not start with '--' when there are several")
        if p["values"] and any("\n" in value or "\r" in value for value in p["values"]):
            self.fail("values should not contain line breaks when there are several")
        if p["section_has_values"] and p["section"] is None:
            self.fail("section_has_values needs a section")
        for condition in p["section_has_values"] or []:
            if condition["values"] is not None and len(condition["values"]) > 1:
                self.fail("section_has_values: one value for each option; brevaki keeps one "
                          "section per name")
            words = [self.section, condition["option"], condition["value"]] + (
                condition["values"] or [])
            if any(word is not None and word.startswith("--") for word in words):
                self.fail("section_has_values: names and values should not start with '--'")

    def run_brevaki(self, words, data=None, umask=None):
        # Standard input is always a pipe: brevaki reads it for "-" and --merge, and must never
        # wait on the terminal or the connection that Ansible runs the module over.
        def restrict():
            os.umask(umask)

        try:
            process = subprocess.Popen(
                words, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                env=dict(os.environ, LC_ALL="C", LANG="C"),
                preexec_fn=restrict if umask is not None else None)
        except OSError as failure:
            self.fail("%s: %s" % (words[0], failure.strerror))
        out, err = process.communicate(data if data is not None else b"")
        return Outcome(process.returncode, out, err)

    def sections(self, path):
        """The file's sections by name ("DEFAULT" for the global one), each a dict of its own
        options (names in lower case, as brevaki compares them) and values; None where brevaki
        cannot read the file: the edit will say why."""
        outcome = self.run_brevaki([self.executable, "--get", "--format=json", "--", path])
        if outcome.status != 0:
            return None
        try:
            parsed = json.loads(outcome.out.decode("utf-8"))
        except ValueError:
            return None
        return dict((name, dict((option.lower(), value) for option, value in options.items()))
                    for name, options in parsed.items())

    def wanted_values(self):
        """The values the task names for its option, without repeats: value is values=[value]."""
        p = self.p
        if p["values"] is not None:
            return distinct(p["values"])
        return [p["value"]] if p["value"] is not None else []

    def every_occurrence(self):
        """How the task treats the lines of a repeated option (brevaki --all): "replace" leaves
        the lines holding exactly the wanted values, "ensure" adds a line for each that none
        holds, "remove" removes the lines holding one; None for an edit without --all."""
        p = self.p
        if p["option"] is None or p["content"] is not None or p["list"] or self.bare_name_item():
            return None
        if p["state"] == "absent":
            return None if p["exclusive"] else "remove"
        return "replace" if p["exclusive"] else "ensure"

    def bare_name_item(self):
        """Whether the task writes a bare name, which brevaki writes when it merges one."""
        p = self.p
        return (p["state"] == "present" and p["option"] is not None and not self.wanted_values()
                and p["allow_no_value"] and not p["list"])

    def option_words(self, preview=False):
        """brevaki's options for the task; a preview reads standard input and writes nothing."""
        p = self.p
        words = [self.executable, "--verbose"]
        if not preview:
            if self.check_mode:
                words.append("--check")
            if self.module._diff:
                words.append("--diff")
            # Check mode writes nothing, so there is nothing to back up; a replaced link is
            # backed up by the module.
            if p["backup"] and not self.check_mode and not self.replaces_link:
                words.append("--backup=numbered")
            if p["inplace"]:
                words.append("--inplace")
        if p["existing"]:
            words.append("--existing=" + p["existing"])
        ini_options = list(p["ini_options"])
        if p["no_extra_spaces"] and "nospace" not in ini_options:
            ini_options.append("nospaceedit")
        if p["modify_inactive_option"] and "uncomment" not in ini_options:
            ini_options.append("uncomment")
        if ini_options:
            words.append("--ini-options=" + ",".join(ini_options))
        occurrence = self.every_occurrence()
        if occurrence is not None:
            words.append("--all")
        if p["list"] or occurrence in ("ensure", "remove"):
            words.append("--list")
        if p["list_separator"] is not None:
            words.append("--list-sep=" + p["list_separator"])
        return words

    def check_option_name(self):
        """A bare name, or the values of a repeated option, go through --merge, which would read
        an option "a=b" as a name and a value: the name is first put to --set on an empty text,
        which refuses what no line can hold, with brevaki's own message."""
        words = [self.executable, "--set", "--", "-", self.section, self.p["option"], ""]
        outcome = self.run_brevaki(words)
        if outcome.status != 0:
            self.fail(outcome.message, rc=outcome.status, cmd=words)

    def operations(self, config_file, conditions_to_add):
        """The operation words for brevaki, and what goes to its standard input."""
        p = self.p
        section = self.section
        if p["content"] is not None:
            words = ["--merge", "--", config_file] + ([section] if p["section"] is not None else [])
            return words, p["content"].encode("utf-8")
        if self.bare_name_item():
            text = "".join("%s = %s\n" % (option, value) for option, value in conditions_to_add)
            return ["--merge", "--", config_file, section], (text + p["option"] + "\n").encode(
                "utf-8")
        occurrence = self.every_occurrence()
        if occurrence == "replace" and len(self.target_values) > 1:
            lines = list(conditions_to_add) + [(p["option"], v) for v in self.target_values]
            text = "".join("%s = %s\n" % line for line in lines)
            return ["--merge", "--", config_file, section], text.encode("utf-8")
        words = []
        for option, value in conditions_to_add:
            words += ["--set", config_file, section, option, value]
        mode = "--del" if p["state"] == "absent" else "--set"
        if p["option"] is None:
            operations = [[mode, config_file, section]]
        elif occurrence in ("ensure", "remove"):
            operations = [[mode, config_file, section, p["option"], value]
                          for value in self.wanted_values()]
        elif p["state"] == "absent":
            operations = [[mode, config_file, section, p["option"]]
                          + ([p["value"]] if p["list"] else [])]
        else:
            operations = [[mode, config_file, section, p["option"]] + self.wanted_values()[:1]]
        for operation in operations[:-1]:
            words += operation
        last = operations[-1]
        # After "--", every word is the operation's, so a value may begin with "--"; only the last
        # operation can have one, and check_parameters keeps such words out of the others.
        return words + [last[0], "--"] + last[1:], None

    def existing_values(self, path):
        """The values of the option's lines in the section, in file order; none where brevaki
        finds none."""
        outcome = self.run_brevaki([self.executable, "--get", "--all", "--format=json", "--",
                                    path, self.section, self.p["option"]])
        try:
            return json.loads(outcome.out.decode("utf-8")) if outcome.status == 0 else []
        except ValueError:
            return []

    def matching_conditions(self, sections):
        """For section_has_values: None where the section is there and meets every condition,
        the options and values to create it with where it is missing, and False where it is
        there but does not meet them."""
        conditions = self.p["section_has_values"]
        own = sections.get(self.section) if sections is not None else None
        if own is None:
            to_add = []
            for condition in conditions:
                value = condition["value"]
                if value is None and condition["values"]:
                    value = condition["values"][0]
                to_add.append((condition["option"], value if value is not None else ""))
            return to_add
        for condition in conditions:
            held = own.get(condition["option"].lower())
            if held is None:
                return False
            wanted = [condition["value"]] if condition["value"] is not None else []
            wanted += condition["values"] or []
            if wanted and held not in wanted:
                return False
        return None

    def message(self, sections, changed):
        p = self.p
        if not changed:
            return "OK"
        if p["content"] is not None:
            return "content merged"
        if p["state"] == "absent":
            return "section removed" if p["option"] is None else "option changed"
        if p["option"] is None:
            return "only section added"
        own = (sections or {}).get(self.section if self.section else "DEFAULT")
        if own is None and self.section:
            return "section and option added"
        if own is None or p["option"].lower() not in own:
            return "option added"
        # Lines added after those that stay, and no line changed, is an addition to ini_file.
        existing = self.existing
        if (self.every_occurrence() == "ensure" or existing is not None
                and self.target_values[:len(existing)] == existing):
            return "option added"
        return "option changed"

    def run(self):
        p = self.p
        self.check_parameters()
        path = self.path
        self.replaces_link = not p["follow"] and os.path.islink(path)
        exists = os.path.exists(path)
        if not exists and not p["create"]:
            self.fail("Destination %s does not exist!" % path, rc=257)

        edit_path = path
        writes = p["state"] == "present" or p["content"] is not None
        parent = os.path.dirname(os.path.abspath(path))
        if not exists and writes and not os.path.isdir(parent) and p["existing"] is None:
            if self.check_mode:
                # The program sees a missing file in a directory that is there; nothing is
                # created in check mode.
                stand_in = tempfile.mkdtemp(prefix="brevaki-check-")
                self.temporary_paths.append(stand_in)
                edit_path = os.path.join(stand_in, os.path.basename(path))
            else:
                os.makedirs(parent)

        before = b""
        if exists and self.module._diff:
            try:
                with open(path, "rb") as text:
                    before = text.read()
            except (IOError, OSError):
                before = None
        sections = self.sections(path) if exists else None

        conditions_to_add = []
        if p["section_has_values"]:
            found = self.matching_conditions(sections if exists else {})
            if found is False and p["state"] == "present":
                self.fail("section [%s] is there without the values of section_has_values, and "
                          "brevaki keeps one section per name" % self.section)
            if found is False or (found and p["state"] == "absent"):
                self.finish(False, sections, before, b"")
            conditions_to_add = found or []

        if self.every_occurrence() == "remove" and not self.wanted_values():
            self.finish(False, sections, before, b"")  # ini_file removes only the lines named
        if self.every_occurrence() == "replace" and len(self.wanted_values()) > 1:
            self.existing = self.existing_values(path) if exists else []
            self.target_values = exclusive_values(self.existing, self.wanted_values())
        if self.bare_name_item() or len(self.target_values) > 1:
            self.check_option_name()
        if self.replaces_link and not self.check_mode:
            edit_path = self.staged_copy(path)

        # In check mode a file we may read but not write is edited on standard input: ini_file
        # reports the change it would make, where brevaki's --check reports the refusal that the
        # real run meets. (A task that changes nothing is "ok" either way: brevaki needs no write
        # access for it.) A task whose brevaki run reads standard input itself cannot be
        # previewed so.
        if self.check_mode and exists and edit_path == path and not os.access(path, os.W_OK) \
                and os.access(path, os.R_OK) \
                and self.operations(path, conditions_to_add)[1] is None:
            preview = self.preview(path, conditions_to_add)
            if preview is not None:
                after = preview.out if preview.changed else None
                self.finish(preview.changed, sections, before, b"", after=after)

        outcome = self.edit(edit_path, exists, conditions_to_add)
        changed = outcome.changed
        if self.replaces_link and changed and not self.check_mode:
            self.replace_link(path, edit_path)
        self.finish(changed, sections, before, outcome.out, new_file=not exists)

    def preview(self, path, conditions_to_add):
        try:
            with open(path, "rb") as text:
                data = text.read()
        except (IOError, OSError):
            return None
        operation, _ = self.operations("-", conditions_to_add)
        words = self.option_words(preview=True) + operation
        outcome = self.run_brevaki(words, data=data)
        return outcome if outcome.status == 0 else None

    def edit(self, edit_path, exists, conditions_to_add):
        operation, data = self.operations(edit_path, conditions_to_add)
        words = self.option_words() + operation
        # A new file given attributes is created for its owner alone, so that it never stands
        # with wider permissions than it ends up with; finish gives it the rest.
        umask = None
        if not exists and any(self.p[name] is not None for name in FILE_ATTRIBUTES):
            umask = 0o077
        self.cmd = words
        backups_before = self.backups()
        outcome = self.run_brevaki(words, data=data, umask=umask)
        if (outcome.status != 0 and self.p["unsafe_writes"] and not self.p["inplace"]
                and IN_PLACE_HINT in outcome.message):
            words = words[:1] + ["--inplace"] + words[1:]
            self.cmd = words
            outcome = self.run_brevaki(words, data=data, umask=umask)
        if outcome.status != 0:
            message = outcome.message.replace(edit_path, self.path)
            self.fail(message, rc=outcome.status, cmd=words,
                      stderr=outcome.err.decode("utf-8", "replace"))
        self.new_backups = self.backups() - backups_before
        return outcome

    def backups(self):
        # brevaki keeps the backup beside the file it edits: the target of a symbolic link.
        if not self.p["backup"] or self.check_mode or self.replaces_link:
            return set()
        return numbered_backups(os.path.realpath(self.path))

    def staged_copy(self, link):
        """A copy of the link's text beside it, with the target's attributes, for brevaki to
        edit; it replaces the link once edited."""
        directory = os.path.dirname(os.path.abspath(link))
        descriptor, staged = tempfile.mkstemp(
            prefix="." + os.path.basename(link) + ".", suffix=".brevaki", dir=directory)
        os.close(descriptor)
        self.temporary_paths.append(staged)
        if os.path.exists(link):
            shutil.copyfile(link, staged)
            shutil.copystat(link, staged)
            target = os.stat(link)
            try:
                os.chown(staged, target.st_uid, target.st_gid)
            except OSError:
                pass  # a user who may not give it the target's owner keeps the copy as their own
        return staged

    def replace_link(self, link, staged):
        if self.p["backup"]:
            number = max(numbered_backups(link) | {0}) + 1
            backup = "%s.~%d~" % (link, number)
            shutil.copy2(link, backup)
            self.new_backups = {number}
            self.backup_base = link
        os.rename(staged, link)
        self.temporary_paths.remove(staged)

    def file_attributes(self, changed, new_file):
        if not os.path.lexists(self.path):
            return changed
        file_args = self.module.load_file_common_arguments(self.p)
        if new_file and file_args.get("mode") is None and any(
                self.p[name] is not None for name in FILE_ATTRIBUTES):
            # Created for its owner alone: it takes the mode the umask would have given it.
            current_umask = os.umask(0)
            os.umask(current_umask)
            file_args["mode"] = "0%o" % (0o666 & ~current_umask)
        return self.module.set_fs_attributes_if_different(file_args, changed)

    def finish(self, changed, sections, before, diff, after=None, new_file=False):
        """Ends the task with its result: the file's attributes given, msg, the diff's texts
        (after from brevaki's diff of before, unless given) and the backup made."""
        msg = self.message(sections, changed)
        if not (self.check_mode and new_file):
            changed = self.file_attributes(changed, new_file)
        header = "%s (content)" % self.path
        result = dict(changed=changed, msg=msg, path=self.path, cmd=self.cmd,
                      diff=dict(before="", after="", before_header=header, after_header=header))
        if self.module._diff and before is not None:
            if after is None:
                after = apply_unified_diff(before, diff) if diff else before
            if after is not None:
                result["diff"]["before"] = before.decode("utf-8", "replace")
                result["diff"]["after"] = after.decode("utf-8", "replace")
        if self.new_backups:
            base = self.backup_base or os.path.realpath(self.path)
            result["backup_file"] = "%s.~%d~" % (base, max(self.new_backups))
        self.remove_temporary_paths()
        self.module.exit_json(**result)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type="path", required=True, aliases=["dest"]),
            section=dict(type="str"),
            section_has_values=dict(
                type="list",
                elements="dict",
                options=dict(
                    option=dict(type="str", required=True),
                    value=dict(type="str"),
                    values=dict(type="list", elements="str"),
                ),
                mutually_exclusive=[["value", "values"]],
            ),
            option=dict(type="str", aliases=["key"]),
            value=dict(type="str"),
            values=dict(type="list", elements="str"),
            exclusive=dict(type="bool", default=True),
            state=dict(type="str", default="present", choices=["absent", "present"]),
            backup=dict(type="bool", default=False),
            create=dict(type="bool", default=True),
            allow_no_value=dict(type="bool", default=False),
            no_extra_spaces=dict(type="bool", default=False),
            ignore_spaces=dict(type="bool", default=False),
            follow=dict(type="bool", default=True),
            modify_inactive_option=dict(type="bool", default=True),
            list=dict(type="bool", default=False),
            list_separator=dict(type="str"),
            content=dict(type="str"),
            existing=dict(type="str", choices=["file", "section", "param"]),
            ini_options=dict(
                type="list",
                elements="str",
                default=[],
                choices=["nospace", "nospaceedit", "space", "sectionspace", "ignoreindent",
                         "uncomment"],
            ),
            inplace=dict(type="bool", default=False),
            executable=dict(type="str", default="brevaki"),
        ),
        add_file_common_args=True,
        mutually_exclusive=[["content", "option"], ["content", "value"], ["content", "list"],
                            ["value", "values"]],
        required_if=[["list", True, ["option", "value"]]],
        supports_check_mode=True,
    )
    IniFileTask(module).run()


if __name__ == "__main__":
    main()
