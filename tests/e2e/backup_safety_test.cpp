// Backups, --check and --output that never cost the user a file or tell them something the real
// run does not do: a backup that cannot be made fails the run before the file changes; --check
// fails wherever the real run refuses before writing (append-only files and directories, an
// attribute the new file cannot be given); a run that fails in an append-only directory leaves
// nothing behind; --backup takes GNU's control words and environment as cp does. The rows that
// need file flags, mounts or a second user run as root and skip themselves, saying why, elsewhere.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/run_brevaki.hpp"
#include "support/temp_dir.hpp"

namespace brevaki::testing::backup_safety_test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;
const std::string old_text = "[s]\nk = 1\n";
const std::string older_backup = "older\n";

using Undos = std::vector<std::unique_ptr<Undo>>;

// Runs the command; returns why the row cannot run here when it fails, else the empty text.
std::string setup(const std::string& command) {
  int status = 0;
  const std::string out = shell(command, &status);
  return status == 0 ? "" : "cannot set up (" + command + "): " + out;
}

// Sets a chattr flag (+i, +a) and undoes it at the end. Returns why not, or the empty text.
std::string flag(const fs::path& path, const std::string& flag, Undos& undos) {
  if (const std::string why = setup("chattr " + flag + " " + quoted(path)); !why.empty()) {
    return why;
  }
  undos.push_back(std::make_unique<Undo>("chattr -" + flag.substr(1) + " " + quoted(path)));
  return "";
}

// What keeps a row from running: not root, or a tool missing.
std::string why_not_root() {
  if (::geteuid() != 0) return "file flags, mounts and a second user need root";
  if (shell("command -v chattr setpriv setfattr").empty()) return "chattr, setpriv or attr missing";
  return "";
}

const RunOptions as_nobody{.prefix = {"setpriv", "--reuid=" + std::to_string(nobody),
                                      "--regid=" + std::to_string(nobody), "--clear-groups"}};

// `{dir}` in a message stands for the directory of the run, as the program resolves it.
std::string with_dir(std::string text, const fs::path& dir) {
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) {
    text.replace(at, 5, dir.string());
  }
  return text;
}

std::vector<std::string> with(std::vector<std::string> args,
                              const std::vector<std::string>& front) {
  args.insert(args.begin(), front.begin(), front.end());
  return args;
}

// A directory `etc` that a second user may reach, with a.ini in it and the test's flags undone
// before the directory goes.
struct Site {
  TempDir temp;
  fs::path dir;
  Undos undos;
  Site() : dir(fs::canonical(temp.path()) / "etc") {
    fs::permissions(temp.path(), fs::perms(0755));
    fs::create_directory(dir);
    write_file(dir / "a.ini", old_text);
  }
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;
  ~Site() { undos.clear(); }
};

// --- A backup that cannot be made ---

// Something beside a.ini that keeps its backup from being made.
struct BackupBlocker {
  std::string name;
  std::vector<std::string> options;  // the backup options, --inplace where the row rewrites
  // Sets the obstacle up in the directory; returns why it cannot be set up here, or "".
  std::function<std::string(const fs::path& dir, Undos& undos)> block;
  bool run_as_nobody = false;
  std::string err;  // the message of both runs, {dir} for the directory
};

void PrintTo(const BackupBlocker& row, std::ostream* os) { *os << row.name; }

// An immutable older backup.
std::string immutable_older_backup(const fs::path& dir, Undos& undos) {
  write_file(dir / "a.ini~", older_backup);
  return flag(dir / "a.ini~", "+i", undos);
}

// The user's own file in a directory with the sticky bit, where the older backup is root's: the
// user may make names there but not take root's.
std::string older_backup_of_root_in_a_sticky_directory(const fs::path& dir, Undos&) {
  write_file(dir / "a.ini~", older_backup);
  return setup("chmod 1777 " + quoted(dir) + " && chown nobody:nogroup " + quoted(dir / "a.ini"));
}

// The user's own file, with an attribute in the security namespace that only root may set.
std::string security_attribute(const fs::path& dir, Undos&) {
  return setup("chown nobody " + quoted(dir) + " && chown nobody:nogroup " + quoted(dir / "a.ini") +
               " && setfattr -n security.brevaki_test -v kept " + quoted(dir / "a.ini"));
}

class BackupCannotBeMade : public ::testing::TestWithParam<BackupBlocker> {};

// The run fails with one line, as a --check of it does, and leaves the file, the older backup and
// the directory's names as they were.
TEST_P(BackupCannotBeMade, FailsBeforeTheFileChanges) {
  const BackupBlocker& row = GetParam();
  if (const std::string why = why_not_root(); !why.empty()) GTEST_SKIP() << why;
  Site site;
  if (const std::string why = row.block(site.dir, site.undos); !why.empty()) GTEST_SKIP() << why;
  const std::vector<std::string> args = with({"--set", "a.ini", "s", "k", "2"}, row.options);
  const RunOptions options = row.run_as_nobody ? as_nobody : RunOptions{};
  const Files files_before = read_files(site.dir);
  const std::vector<std::string> names_before = entries(site.dir);
  const std::string before = snapshot(site.dir);

  const RunResult checked = run_brevaki(site.dir, with(args, {"--check"}), options);
  EXPECT_EQ(snapshot(site.dir), before);
  const RunResult real = run_brevaki(site.dir, args, options);

  EXPECT_EQ(real.status, 1);
  EXPECT_EQ(real.err, with_dir(row.err, site.dir) + "\n");
  EXPECT_EQ(checked.status, real.status);
  EXPECT_EQ(checked.err, real.err);
  EXPECT_EQ(read_files(site.dir), files_before);
  EXPECT_EQ(entries(site.dir), names_before);
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, BackupCannotBeMade, ::testing::ValuesIn(std::vector<BackupBlocker>{
    {.name = "immutable_older_backup", .options = {"--backup=simple"},
     .block = immutable_older_backup, .err = "{dir}/a.ini~: Operation not permitted"},
    {.name = "immutable_older_backup_in_place", .options = {"--backup=simple", "--inplace"},
     .block = immutable_older_backup, .err = "{dir}/a.ini~: Operation not permitted"},
    {.name = "older_backup_of_root_in_a_sticky_directory", .options = {"--backup=simple"},
     .block = older_backup_of_root_in_a_sticky_directory, .run_as_nobody = true,
     .err = "{dir}/a.ini~: Operation not permitted"},
    {.name = "older_backup_of_root_in_a_sticky_directory_in_place",
     .options = {"--backup=simple", "--inplace"},
     .block = older_backup_of_root_in_a_sticky_directory, .run_as_nobody = true,
     .err = "{dir}/a.ini~: Operation not permitted"},
    {.name = "directory_under_the_backup_name", .options = {"--backup=simple"},
     .block = [](const fs::path& dir, Undos&) {
       fs::create_directory(dir / "a.ini~");
       return std::string();
     },
     .err = "{dir}/a.ini~: Is a directory"},
    // Nothing made there could be removed again: refused before anything is made.
    {.name = "append_only_directory", .options = {"--backup=numbered"},
     .block = [](const fs::path& dir, Undos& undos) { return flag(dir, "+a", undos); },
     .err = "{dir}/a.ini: cannot replace the file because its directory is append-only "
            "(Operation not permitted); --inplace edits the file itself"},
    // A file bind-mounted into a container: no backup can be linked across the mount.
    {.name = "bind_mounted_file", .options = {"--backup"},
     .block = [](const fs::path& dir, Undos& undos) -> std::string {
       write_file(dir / ".." / "source.ini", old_text);
       if (::mount((dir / ".." / "source.ini").c_str(), (dir / "a.ini").c_str(), nullptr, MS_BIND,
                   nullptr) != 0) {
         return "cannot bind-mount a file here";
       }
       undos.push_back(std::make_unique<Undo>("umount " + quoted(dir / "a.ini")));
       return "";
     },
     .err = "{dir}/a.ini: cannot replace the file because it is a mount point (Device or "
            "resource busy); --inplace edits the file itself"},
    // The in-place copy would lose what the file has: refused, not made without it.
    {.name = "attribute_the_copy_cannot_get_in_place", .options = {"--backup", "--inplace"},
     .block = security_attribute, .run_as_nobody = true,
     .err = "{dir}/a.ini: cannot back up the file without losing its extended attribute "
            "security.brevaki_test (Operation not permitted)"},
}), CaseName());

// --- --check against the real run ---

// A file or directory flagged, or an attribute set, and the run that meets it.
struct Refusal {
  std::string name;
  std::function<std::string(const fs::path& dir, Undos& undos)> prepare;
  std::vector<std::string> args;
  std::string input;
  bool run_as_nobody = false;
  int status = 0;
  std::string err;      // of both runs, with --verbose; {dir} for the directory
  Files made;           // what the real run adds to the directory or changes in it
};

void PrintTo(const Refusal& row, std::ostream* os) { *os << row.name; }

std::string append_only_file(const fs::path& dir, Undos& undos) {
  return flag(dir / "a.ini", "+a", undos);
}

std::string append_only_directory(const fs::path& dir, Undos& undos) {
  return flag(dir, "+a", undos);
}

class CheckForesees : public ::testing::TestWithParam<Refusal> {};

// --check --verbose says what the real run says, with the same status, and changes nothing; the
// real run then leaves only what it was to make, and nothing beside it.
TEST_P(CheckForesees, WhatTheRealRunDoes) {
  const Refusal& row = GetParam();
  if (const std::string why = why_not_root(); !why.empty()) GTEST_SKIP() << why;
  Site site;
  if (const std::string why = row.prepare(site.dir, site.undos); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const RunOptions options{.input = row.input,
                           .prefix = row.run_as_nobody ? as_nobody.prefix
                                                       : std::vector<std::string>{}};
  Files after = read_files(site.dir);
  for (const auto& [name, text] : row.made) after[name] = text;
  const std::string before = snapshot(site.dir);

  const RunResult checked =
      run_brevaki(site.dir, with(row.args, {"--check", "--verbose"}), options);
  EXPECT_EQ(snapshot(site.dir), before);
  const RunResult real = run_brevaki(site.dir, with(row.args, {"--verbose"}), options);

  EXPECT_EQ(real.status, row.status);
  EXPECT_EQ(real.err, with_dir(row.err, site.dir) + "\n");
  EXPECT_EQ(checked.status, real.status);
  EXPECT_EQ(checked.err, real.err);
  EXPECT_EQ(read_files(site.dir), after);
  std::vector<std::string> names;
  for (const auto& [name, text] : after) names.push_back(name);
  EXPECT_EQ(entries(site.dir), names);
}

const std::string cannot_edit =
    "a.ini: cannot edit the file because it is immutable or append-only (Operation not permitted)";

INSTANTIATE_TEST_SUITE_P(Refusals, CheckForesees, ::testing::ValuesIn(std::vector<Refusal>{
    {.name = "append_only_file", .prepare = append_only_file,
     .args = {"--set", "a.ini", "s", "k", "2"}, .status = 1, .err = cannot_edit},
    // Read, compared and left alone, the file needs no right to write.
    {.name = "append_only_file_unchanged", .prepare = append_only_file,
     .args = {"--set", "a.ini", "s", "k", "1"}, .err = "unchanged: '--set' 'a.ini' s k 1"},
    {.name = "append_only_file_with_backup", .prepare = append_only_file,
     .args = {"--backup", "--set", "a.ini", "s", "k", "2"}, .status = 1, .err = cannot_edit},
    {.name = "append_only_directory", .prepare = append_only_directory,
     .args = {"--set", "a.ini", "s", "k", "2"}, .status = 1,
     .err = "{dir}/a.ini: cannot replace the file because its directory is append-only "
            "(Operation not permitted); --inplace edits the file itself"},
    {.name = "append_only_directory_in_place", .prepare = append_only_directory,
     .args = {"--inplace", "--backup", "--set", "a.ini", "s", "k", "2"},
     .err = "changed: '--set' 'a.ini' s k 2",
     .made = {{"a.ini", "[s]\nk = 2\n"}, {"a.ini~", old_text}}},
    // A missing file is made whole at the end, where no empty one could be removed again.
    {.name = "append_only_directory_missing_file", .prepare = append_only_directory,
     .args = {"--set", "new.ini", "s", "k", "2"}, .err = "changed: '--set' 'new.ini' s k 2",
     .made = {{"new.ini", "[s]\nk = 2\n"}}},
    {.name = "append_only_directory_missing_file_in_place", .prepare = append_only_directory,
     .args = {"--inplace", "--set", "new.ini", "s", "k", "2"},
     .err = "changed: '--set' 'new.ini' s k 2", .made = {{"new.ini", "[s]\nk = 2\n"}}},
    {.name = "append_only_directory_missing_file_empty", .prepare = append_only_directory,
     .args = {"--merge", "new.ini"}, .err = "changed: '--merge' 'new.ini'",
     .made = {{"new.ini", ""}}},
    {.name = "append_only_output_file",
     .prepare = [](const fs::path& dir, Undos& undos) {
       write_file(dir / "b.ini", "old\n");
       return flag(dir / "b.ini", "+a", undos);
     },
     .args = {"--output=b.ini", "--set", "a.ini", "s", "k", "2"}, .status = 1,
     .err = "{dir}/b.ini: cannot replace the file because it is immutable or append-only "
            "(Operation not permitted)"},
    // A file the user may read but not write: only a change needs the right to write.
    {.name = "file_the_user_may_only_read_unchanged",
     .prepare = [](const fs::path&, Undos&) { return std::string(); },
     .args = {"--set", "a.ini", "s", "k", "1"}, .run_as_nobody = true,
     .err = "unchanged: '--set' 'a.ini' s k 1"},
    {.name = "file_the_user_may_only_read",
     .prepare = [](const fs::path&, Undos&) { return std::string(); },
     .args = {"--set", "a.ini", "s", "k", "2"}, .run_as_nobody = true, .status = 1,
     .err = "a.ini: Permission denied"},
    {.name = "attribute_the_new_file_cannot_get", .prepare = security_attribute,
     .args = {"--set", "a.ini", "s", "k", "2"}, .run_as_nobody = true, .status = 1,
     .err = "{dir}/a.ini: cannot replace the file without losing its extended attribute "
            "security.brevaki_test (Operation not permitted); --inplace edits the file itself "
            "and keeps it"},
    {.name = "attribute_kept_in_place", .prepare = security_attribute,
     .args = {"--inplace", "--set", "a.ini", "s", "k", "2"}, .run_as_nobody = true,
     .err = "changed: '--set' 'a.ini' s k 2", .made = {{"a.ini", "[s]\nk = 2\n"}}},
}), CaseName());

// --- Backups keep what they stand for ---

// What the host sees of a file besides its text: owner, group, mode, ACL and attributes.
std::string identity(const fs::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return "missing";
  return std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid) + " " +
         std::to_string(status.st_mode & 07777) + "\n" +
         shell("getfacl -c -p -E " + quoted(file) + "; getfattr -d -m - -e hex " + quoted(file) +
               " | tail -n +2");
}

// The copy that an in-place edit keeps has the file's ACL, attributes and mode, not the mode with
// the ACL's mask in its group bits, which would let the group write.
TEST(InPlaceBackup, KeepsTheAclAttributesAndMode) {
  if (const std::string why = why_not_root(); !why.empty()) GTEST_SKIP() << why;
  if (shell("command -v setfacl getfacl").empty()) GTEST_SKIP() << "acl is missing";
  Site site;
  const fs::path file = site.dir / "a.ini";
  if (const std::string why = setup("chmod 0640 " + quoted(file) + " && setfacl -m u:nobody:rw " +
                                    quoted(file) + " && setfattr -n user.origin -v kept " +
                                    quoted(file));
      !why.empty()) {
    GTEST_SKIP() << why;
  }
  const RunResult result =
      run_brevaki(site.dir, {"--inplace", "--backup", "--set", "a.ini", "s", "k", "2"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(site.dir / "a.ini~"), old_text);
  EXPECT_EQ(identity(site.dir / "a.ini~"), identity(file));
}

// A backup is never the live file: an in-place edit after a replacement leaves the backup as it
// was.
TEST(Backup, IsNeverTheLiveFile) {
  TempDir dir;
  write_file(dir / "a.ini", old_text);
  EXPECT_EQ(run_brevaki(dir.path(), {"--backup", "--set", "a.ini", "s", "k", "2"}).status, 0);
  EXPECT_EQ(run_brevaki(dir.path(), {"--inplace", "--set", "a.ini", "s", "k", "3"}).status, 0);
  EXPECT_EQ(read_files(dir.path()), (Files{{"a.ini", "[s]\nk = 3\n"}, {"a.ini~", old_text}}));
}

// --- GNU's backup controls ---

struct Control {
  std::string name;
  std::vector<std::string> environment;  // NAME=value, for the run
  std::vector<std::string> options;
  Files older;  // backups there before the run
  std::string backup;  // the name the new backup gets; empty: none
  int status = 0;
  std::string err;
};

void PrintTo(const Control& row, std::ostream* os) { *os << row.name; }

class BackupControlWords : public ::testing::TestWithParam<Control> {};

TEST_P(BackupControlWords, NameTheBackupAsCpDoes) {
  const Control& row = GetParam();
  TempDir dir;
  write_file(dir / "a.ini", old_text);
  write_files(dir.path(), row.older);
  std::vector<std::string> prefix{"env"};
  prefix.insert(prefix.end(), row.environment.begin(), row.environment.end());
  const RunResult result =
      run_brevaki(dir.path(), with({"--set", "a.ini", "s", "k", "2"}, row.options),
                  {.prefix = prefix});
  EXPECT_EQ(result.status, row.status);
  EXPECT_EQ(result.err, row.err);
  Files expected = row.older;
  expected["a.ini"] = row.status == 0 ? "[s]\nk = 2\n" : old_text;
  if (!row.backup.empty()) expected[row.backup] = old_text;
  EXPECT_EQ(read_files(dir.path()), expected);
}

const Files numbered_there{{"a.ini.~4~", older_backup}};
const Files simple_there{{"a.ini~", older_backup}};
// The largest number a 64-bit counter holds.
const Files largest_number_there{{"a.ini.~18446744073709551615~", older_backup}};

INSTANTIATE_TEST_SUITE_P(Words, BackupControlWords, ::testing::ValuesIn(std::vector<Control>{
    {.name = "bare_is_existing_simple", .options = {"--backup"}, .older = simple_there,
     .backup = "a.ini~"},
    {.name = "bare_is_existing_numbered", .options = {"--backup"}, .older = numbered_there,
     .backup = "a.ini.~5~"},
    {.name = "nil", .options = {"--backup=nil"}, .older = numbered_there, .backup = "a.ini.~5~"},
    {.name = "never", .options = {"--backup=never"}, .older = numbered_there, .backup = "a.ini~"},
    {.name = "t", .options = {"--backup=t"}, .backup = "a.ini.~1~"},
    {.name = "prefix", .options = {"--backup=nu"}, .backup = "a.ini.~1~"},
    {.name = "none", .options = {"--backup=none"}, .older = simple_there},
    {.name = "off", .options = {"--backup=off"}, .older = numbered_there},
    {.name = "version_control_for_a_bare_backup", .environment = {"VERSION_CONTROL=numbered"},
     .options = {"--backup"}, .older = simple_there, .backup = "a.ini.~1~"},
    {.name = "version_control_none", .environment = {"VERSION_CONTROL=off"},
     .options = {"--backup"}, .older = simple_there},
    {.name = "version_control_empty", .environment = {"VERSION_CONTROL="},
     .options = {"--backup"}, .backup = "a.ini~"},
    {.name = "version_control_below_the_option", .environment = {"VERSION_CONTROL=numbered"},
     .options = {"--backup=simple"}, .backup = "a.ini~"},
    {.name = "version_control_not_a_control", .environment = {"VERSION_CONTROL=sometimes"},
     .options = {"--backup"}, .status = 1, .err = "VERSION_CONTROL not recognized: sometimes\n"},
    {.name = "simple_backup_suffix", .environment = {"SIMPLE_BACKUP_SUFFIX=.bak"},
     .options = {"--backup=simple"}, .backup = "a.ini.bak"},
    // A suffix that would put the backup in another directory is not taken, as cp does not.
    {.name = "simple_backup_suffix_with_a_slash", .environment = {"SIMPLE_BACKUP_SUFFIX=/x"},
     .options = {"--backup=simple"}, .backup = "a.ini~"},
    {.name = "number_past_the_largest_machine_number", .options = {"--backup=numbered"},
     .older = largest_number_there, .backup = "a.ini.~18446744073709551616~"},
}), CaseName());

// --- The diff comes before the write ---

// A diff that cannot be printed fails the run before the file changes.
TEST(Diff, ThatCannotBePrintedFailsBeforeTheFileIsWritten) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--diff"}, {"--diff", "--inplace"}, {"--diff", "--backup"}}) {
    SCOPED_TRACE(options.back());
    TempDir dir;
    write_file(dir / "a.ini", old_text);
    const std::string before = snapshot(dir.path());
    const RunResult result =
        run_brevaki(dir.path(), with({"--set", "a.ini", "s", "k", "2"}, options),
                    {.prefix = {"sh", "-c", "exec \"$0\" \"$@\" > /dev/full"}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "standard output: No space left on device\n");
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// A reader of the diff that has gone (a pager quit early) wanted less of the diff, not of the
// edit: the file is written and the run succeeds.
TEST(Diff, ToAReaderThatHasGoneStillWritesTheFile) {
  if (shell("command -v python3").empty()) GTEST_SKIP() << "python3 is missing";
  TempDir dir;
  write_file(dir / "a.ini", old_text);
  // Standard output is a pipe whose reading end is closed before the program starts.
  const RunResult result = run_brevaki(
      dir.path(), {"--diff", "--set", "a.ini", "s", "k", "2"},
      {.prefix = {"python3", "-c",
                  "import os, sys\nread, write = os.pipe()\nos.close(read)\nos.dup2(write, 1)\n"
                  "os.execvp(sys.argv[1], sys.argv[1:])"}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_files(dir.path()), (Files{{"a.ini", "[s]\nk = 2\n"}}));
}

}  // namespace
}  // namespace brevaki::testing::backup_safety_test
