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
  - A task written for C(community.general.ini_file) moves over by changing the module's name,
    where it uses the parameters that both have.
  - Supports check mode (C(brevaki --check)) and diff mode (C(brevaki --diff)).
version_added: "0.9.6"
author: brevaki maintainers
requirements:
  - the C(brevaki) program on the managed host
options:
  path:
    description: The INI file. Symbolic links are followed.
    type: path
    required: true
    aliases: [dest]
  section:
    description:
      - The section. Leave it out, or give an empty string or C(DEFAULT), for the global
        parameters that stand before the first section header.
    type: str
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
  state:
    description: Whether the section, parameter or list item is to be there.
    type: str
    choices: [absent, present]
    default: present
  backup:
    description:
      - Keep the old file, when it is written, as C(path.~N~) with the next free N (the file
        itself is kept under that name, with everything the host hung on it).
    type: bool
    default: false
  create:
    description:
      - Create the file when it is missing. With C(false) a missing file fails the task.
    type: bool
    default: true
  no_extra_spaces:
    description: Write new parameters as C(name=value) instead of C(name = value).
    type: bool
    default: false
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
    choices: [nospace, space, sectionspace, ignoreindent, uncomment]
    default: []
  inplace:
    description:
      - Rewrite the file in place instead of replacing it, for a file that cannot be replaced,
        such as a file bind-mounted into a container. Not atomic.
    type: bool
    default: false
  executable:
    description: The brevaki program, by name on the managed host's PATH or by path.
    type: str
    default: brevaki
notes:
  - I(changed) is true exactly when the file's text changed.
  - A failure reports brevaki's own one-line message as I(msg).
"""

EXAMPLES = r"""
- name: Listen on all addresses
  brevaki.ini.ini_file:
    path: /etc/app/app.ini
    section: server
    option: host
    value: 0.0.0.0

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
import os
import re

from ansible.module_utils.basic import AnsibleModule


def command_line(module, executable):
    """The brevaki command line for the task's parameters."""
    p = module.params
    words = [executable, "--verbose"]
    if module.check_mode:
        words.append("--check")
    if module._diff:
        words.append("--diff")
    if p["backup"]:
        words.append("--backup=numbered")
    if p["inplace"]:
        words.append("--inplace")
    if p["existing"]:
        words.append("--existing=" + p["existing"])
    elif not p["create"]:
        words.append("--existing=file")
    ini_options = list(p["ini_options"])
    if p["no_extra_spaces"] and "nospace" not in ini_options:
        ini_options.append("nospace")
    if p["modify_inactive_option"] and "uncomment" not in ini_options:
        ini_options.append("uncomment")
    if ini_options:
        words.append("--ini-options=" + ",".join(ini_options))
    if p["list"]:
        words.append("--list")
    if p["list_separator"] is not None:
        words.append("--list-sep=" + p["list_separator"])

    section = p["section"] if p["section"] is not None else ""
    if p["content"] is not None:
        operation = ["--merge", p["path"]] + ([section] if p["section"] is not None else [])
    elif p["state"] == "absent":
        operation = ["--del", p["path"], section]
        if p["option"] is not None:
            operation.append(p["option"])
            if p["list"]:
                operation.append(p["value"])
    else:
        operation = ["--set", p["path"], section]
        if p["option"] is not None:
            operation.append(p["option"])
            if p["value"] is not None:
                operation.append(p["value"])
    # After "--", every word is the operation's, so a value may begin with "--".
    return words + [operation[0], "--"] + operation[1:]


def numbered_backups(path):
    """The numbers N of the file's backups path.~N~."""
    numbers = set()
    for name in glob.glob(glob.escape(path) + ".~*~"):
        match = re.fullmatch(r"\.~([0-9]+)~", name[len(path):])
        if match:
            numbers.add(int(match.group(1)))
    return numbers


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type="path", required=True, aliases=["dest"]),
            section=dict(type="str"),
            option=dict(type="str", aliases=["key"]),
            value=dict(type="str"),
            state=dict(type="str", default="present", choices=["absent", "present"]),
            backup=dict(type="bool", default=False),
            create=dict(type="bool", default=True),
            no_extra_spaces=dict(type="bool", default=False),
            modify_inactive_option=dict(type="bool", default=True),
            list=dict(type="bool", default=False),
            list_separator=dict(type="str"),
            content=dict(type="str"),
            existing=dict(type="str", choices=["file", "section", "param"]),
            ini_options=dict(
                type="list",
                elements="str",
                default=[],
                choices=["nospace", "space", "sectionspace", "ignoreindent", "uncomment"],
            ),
            inplace=dict(type="bool", default=False),
            executable=dict(type="str", default="brevaki"),
        ),
        mutually_exclusive=[["content", "option"], ["content", "value"], ["content", "list"]],
        required_if=[["list", True, ["option", "value"]]],
        supports_check_mode=True,
    )
    p = module.params
    if p["state"] == "absent" and p["content"] is not None:
        module.fail_json(msg="content merges settings; it cannot be used with state=absent")

    executable = p["executable"]
    if os.sep not in executable:
        executable = module.get_bin_path(executable, required=True)
    words = command_line(module, executable)
    backups_before = numbered_backups(p["path"]) if p["backup"] else set()

    status, out, err = module.run_command(
        words,
        data=p["content"] if p["content"] is not None else None,
        binary_data=True,
        encoding="utf-8",
        errors="surrogate_or_strict",
    )
    lines = [line for line in err.splitlines() if line]
    if status != 0:
        # brevaki's message is its first line; a misuse of the command line adds the usage text.
        module.fail_json(msg=lines[0] if lines else "brevaki failed with status %d" % status,
                         rc=status, cmd=words, stderr=err, path=p["path"])

    result = dict(path=p["path"], cmd=words, changed=bool(lines) and lines[-1].startswith("changed:"))
    if module._diff and out:
        result["diff"] = dict(prepared=out)
    new_backups = numbered_backups(p["path"]) - backups_before if p["backup"] else set()
    if new_backups:
        result["backup_file"] = "%s.~%d~" % (p["path"], max(new_backups))
    module.exit_json(**result)


if __name__ == "__main__":
    main()
