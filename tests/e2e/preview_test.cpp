// Previews and backups end to end: the diff of --diff applied by GNU patch, --check against the run
// it stands for, and --backup in both ways of writing the file.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_brevaki.hpp"
#include "support/temp_dir.hpp"

namespace brevaki::testing::preview_test {
namespace {

namespace fs = std::filesystem;

const std::string bom = "\xEF\xBB\xBF";
constexpr uid_t nobody = 65534;

// --- The diff against GNU patch ---

struct DiffCase {
  std::string name;
  Files before;
  std::vector<std::string> args;
  std::string input;
};

void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> with(std::vector<std::string> args, std::vector<std::string> options) {
  args.insert(args.begin(), options.begin(), options.end());
  return args;
}

// The same edit three times, each in a directory of its own: with --check --diff, which prints the
// diff and changes nothing; with --diff, which prints the same diff and writes the file; and GNU
// patch given that diff, which must rebuild the written file byte for byte from the old one, by
// the names in the diff's headers.
class Diff : public ::testing::TestWithParam<DiffCase> {};
TEST_P(Diff, PatchRebuildsTheWrittenFile) {
  const DiffCase& c = GetParam();
  TempDir checked;
  write_files(checked.path(), c.before);
  const std::string before = snapshot(checked.path());
  const RunResult check =
      run_brevaki(checked.path(), with(c.args, {"--check", "--diff"}), {.input = c.input});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.err, "");
  EXPECT_NE(check.out, "");
  EXPECT_EQ(snapshot(checked.path()), before);

  TempDir written;
  write_files(written.path(), c.before);
  const RunResult write = run_brevaki(written.path(), with(c.args, {"--diff"}), {.input = c.input});
  EXPECT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.out, check.out);

  TempDir patched;
  write_files(patched.path(), c.before);
  write_file(checked / "changes.diff", check.out);
  int status = -1;
  const std::string said = shell("cd '" + patched.path().string() +
                                     "' && patch -p0 -s --no-backup-if-mismatch -i '" +
                                     (checked / "changes.diff") + "'",
                                 &status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(read_files(patched.path()), read_files(written.path()));
}

std::string numbered_sections(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "[s" + std::to_string(i) + "]\nk = " + std::to_string(i) + "\nj = x\n\n";
  }
  return text;
}

INSTANTIATE_TEST_SUITE_P(Files, Diff, ::testing::ValuesIn(std::vector<DiffCase>{
    {.name = "lf", .before = {{"a.ini", "[s]\nk = v\nj = 1\n"}},
     .args = {"--set", "a.ini", "s", "k", "w"}},
    {.name = "crlf", .before = {{"a.ini", "[s]\r\nk = v\r\n\r\n[t]\r\nx = 1\r\n"}},
     .args = {"--set", "a.ini", "t", "y", "2"}},
    {.name = "bom", .before = {{"a.ini", bom + "[s]\nk = v\n"}},
     .args = {"--set", "a.ini", "s", "k", "w"}},
    {.name = "bom_crlf_first_line", .before = {{"a.ini", bom + "g = 1\r\n[s]\r\nk = v\r\n"}},
     .args = {"--set", "a.ini", "", "g", "2"}},
    {.name = "no_final_newline_kept", .before = {{"a.ini", "[s]\nk = v"}},
     .args = {"--set", "a.ini", "s", "k", "w"}},
    {.name = "no_final_newline_line_added", .before = {{"a.ini", "[s]\nk = v"}},
     .args = {"--set", "a.ini", "s", "j", "1"}},
    {.name = "new_file", .args = {"--set", "new.ini", "s", "k", "v"}},
    {.name = "emptied_file", .before = {{"a.ini", "[s]\nk = v\n"}},
     .args = {"--del", "a.ini", "s"}},
    {.name = "changes_far_apart", .before = {{"a.ini", numbered_sections(12)}},
     .args = {"--merge", "a.ini"}, .input = "[s1]\nk = one\n[s10]\nj = ten\n[new]\nn = 1\n"},
    {.name = "edits_spread_over_the_file", .before = {{"a.ini", numbered_sections(40)}},
     .args = {"--set", "a.ini", "s3", "k", "a", "--set", "a.ini", "s5", "k", "b", "--del", "a.ini",
              "s20", "j", "--set", "a.ini", "s39", "n", "c"}},
    {.name = "line_moved_to_the_end_of_its_section",
     .before = {{"a.ini", "[s]\nk = v\nj = 1\ni = 2\n\n[t]\nx = 1\n"}},
     .args = {"--del", "a.ini", "s", "k", "--set", "a.ini", "s", "k", "v"}},
    {.name = "bare_line_feeds_made_windows", .before = {{"a.ini", "[s]\r\nk = v\nj = 1\n"}},
     .args = {"--set", "a.ini", "s", "k", "w"}},
}), CaseName());

// --- --check against the real run ---

// The command lines that --check must report as the real run does. Each runs first with --check
// --diff --verbose, which must leave the directory exactly as it was, then without --check in the
// same directory: status, output and messages must be the same.
class Check : public ::testing::TestWithParam<Case> {};
TEST_P(Check, ReportsAsTheRealRunAndChangesNothing) {
  const Case& c = GetParam();
  TempDir dir;
  write_files(dir.path(), c.before);
  const std::string before = snapshot(dir.path());
  const RunResult check =
      run_brevaki(dir.path(), with(c.args, {"--check", "--diff", "--verbose"}), {.input = c.input});
  EXPECT_EQ(snapshot(dir.path()), before);
  EXPECT_EQ(check.status, c.status);
  EXPECT_EQ(check.err, c.err);

  const RunResult real =
      run_brevaki(dir.path(), with(c.args, {"--diff", "--verbose"}), {.input = c.input});
  EXPECT_EQ(real.status, check.status);
  EXPECT_EQ(real.out, check.out);
  EXPECT_EQ(real.err, check.err);
  EXPECT_EQ(read_files(dir.path()), c.after.value_or(c.before));
}

const Files plain{{"a.ini", "[s]\nk = v\nl = 1, 2\n"}};

INSTANTIATE_TEST_SUITE_P(Runs, Check, ::testing::ValuesIn(std::vector<Case>{
    {.name = "set_changes", .before = plain, .args = {"--set", "a.ini", "s", "k", "w"},
     .err = "changed: '--set' 'a.ini' s k w\n",
     .after = Files{{"a.ini", "[s]\nk = w\nl = 1, 2\n"}}},
    {.name = "set_same_value", .before = plain, .args = {"--set", "a.ini", "s", "k", "v"},
     .err = "unchanged: '--set' 'a.ini' s k v\n"},
    {.name = "set_in_place", .before = plain,
     .args = {"--inplace", "--set", "a.ini", "s", "k", "w"},
     .err = "changed: '--set' 'a.ini' s k w\n",
     .after = Files{{"a.ini", "[s]\nk = w\nl = 1, 2\n"}}},
    {.name = "list_item", .before = plain, .args = {"--set", "--list", "a.ini", "s", "l", "3"},
     .err = "changed: '--set' 'a.ini' s l 3\n",
     .after = Files{{"a.ini", "[s]\nk = v\nl = 1, 2, 3\n"}}},
    {.name = "merge", .before = plain, .args = {"--merge", "a.ini"}, .input = "[t]\nz = 1\n",
     .err = "changed: '--merge' 'a.ini'\n",
     .after = Files{{"a.ini", "[s]\nk = v\nl = 1, 2\n\n[t]\nz = 1\n"}}},
    {.name = "missing_file_created", .args = {"--set", "new.ini", "s", "k", "v"},
     .err = "changed: '--set' 'new.ini' s k v\n", .after = Files{{"new.ini", "[s]\nk = v\n"}}},
    {.name = "missing_file_del", .args = {"--del", "new.ini", "s"},
     .err = "unchanged: '--del' 'new.ini' s\n"},
    // Making a file is a change, also where its text is empty.
    {.name = "missing_file_created_empty_by_merge", .args = {"--merge", "new.ini"},
     .err = "changed: '--merge' 'new.ini'\n", .after = Files{{"new.ini", ""}}},
    {.name = "missing_file_created_empty_by_set", .args = {"--set", "new.ini", ""},
     .err = "changed: '--set' 'new.ini' DEFAULT\n", .after = Files{{"new.ini", ""}}},
    // Another output file is compared with what it holds, and made where it is missing.
    {.name = "other_output_file_missing", .before = plain,
     .args = {"--output=b.ini", "--set", "a.ini", "s", "k", "v"},
     .err = "changed: '--set' 'a.ini' s k v\n",
     .after = Files{{"a.ini", plain.at("a.ini")}, {"b.ini", plain.at("a.ini")}}},
    {.name = "other_output_file_holds_the_result",
     .before = {{"a.ini", "[s]\nk = v\n"}, {"b.ini", "[s]\nk = w\n"}},
     .args = {"--output=b.ini", "--set", "a.ini", "s", "k", "w"},
     .err = "unchanged: '--set' 'a.ini' s k w\n"},
    {.name = "other_output_file", .before = {{"a.ini", "[s]\nk = v\n"}, {"b.ini", "old\n"}},
     .args = {"--output=b.ini", "--set", "a.ini", "s", "k", "w"},
     .err = "changed: '--set' 'a.ini' s k w\n",
     .after = Files{{"a.ini", "[s]\nk = v\n"}, {"b.ini", "[s]\nk = w\n"}}},
    {.name = "output_discarded", .before = plain,
     .args = {"--output=/dev/null", "--set", "a.ini", "s", "k", "w"},
     .err = "changed: '--set' 'a.ini' s k w\n"},
    {.name = "parameter_not_found", .before = plain,
     .args = {"--existing", "--set", "a.ini", "s", "j", "x"}, .status = 1,
     .err = "Parameter not found: j\n"},
    {.name = "file_not_found", .args = {"--existing=file", "--set", "new.ini", "s", "k", "v"},
     .status = 1, .err = "new.ini: No such file or directory\n"},
    {.name = "directory_not_found", .args = {"--set", "none/a.ini", "s", "k", "v"}, .status = 1,
     .err = "none/a.ini: No such file or directory\n"},
    {.name = "file_in_a_file", .before = plain, .args = {"--set", "a.ini/b.ini", "s", "k", "v"},
     .status = 1, .err = "a.ini/b.ini: Not a directory\n"},
    {.name = "not_ini_text", .before = {{"a.ini", "[s\n"}},
     .args = {"--set", "a.ini", "s", "k", "v"},
     .status = 1, .err = "a.ini: line 1: section header without \"]\": [s\n"},
}), CaseName());

// The runs whose failures name the file by its absolute path, and those of a user who may not
// write what the real run would write: --check fails alike, and changes nothing.
void expect_check_fails_as_the_real_run(const fs::path& dir, const std::vector<std::string>& args,
                                        const RunOptions& options = {}) {
  SCOPED_TRACE(args.front());
  const std::string before = snapshot(dir);
  const RunResult check = run_brevaki(dir, with(args, {"--check"}), options);
  EXPECT_EQ(snapshot(dir), before);
  const RunResult real = run_brevaki(dir, args, options);
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.err, "");
  EXPECT_EQ(check.status, real.status);
  EXPECT_EQ(check.err, real.err);
}

TEST(CheckFails, WhereTheOutputCannotBeReplaced) {
  TempDir dir;
  write_file(dir / "a.ini", "[s]\nk = v\n");
  fs::create_directory(dir / "sub");
  expect_check_fails_as_the_real_run(dir.path(),
                                     {"--output=none/b.ini", "--set", "a.ini", "s", "k", "w"});
  expect_check_fails_as_the_real_run(dir.path(), {"--output=sub", "--set", "a.ini", "s", "k", "w"});
  expect_check_fails_as_the_real_run(dir.path(),
                                     {"--inplace", "--output=none/b.ini", "--set", "a.ini", "t"});
}

TEST(CheckFails, WhereTheUserMayNotWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as a second user needs root";
  if (!fs::exists("/usr/bin/setpriv") && !fs::exists("/bin/setpriv")) {
    GTEST_SKIP() << "setpriv is not installed";
  }
  const RunOptions as_nobody{.prefix = {"setpriv", "--reuid=" + std::to_string(nobody),
                                        "--regid=" + std::to_string(nobody), "--clear-groups"}};
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  write_file(dir / "read_only.ini", "[s]\nk = v\n");
  write_file(dir / "writable.ini", "[s]\nk = v\n");
  fs::permissions(dir / "writable.ini", fs::perms(0666));
  // The file may not be opened for writing; the directory gets no new file, neither a
  // replacement nor a missing config file.
  expect_check_fails_as_the_real_run(dir.path(), {"--set", "read_only.ini", "s", "k", "w"},
                                     as_nobody);
  expect_check_fails_as_the_real_run(dir.path(), {"--set", "writable.ini", "s", "k", "w"},
                                     as_nobody);
  expect_check_fails_as_the_real_run(dir.path(), {"--set", "new.ini", "s", "k", "w"}, as_nobody);
}

// --- Backups ---

struct stat status_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// A directory with the file and older backups of both kinds, the file's times set long past.
void lay_out_backups(const TempDir& dir) {
  write_file(dir / "a.ini", "[s]\nk = v\n");
  write_file(dir / "a.ini~", "older\n");
  write_file(dir / "a.ini.~2~", "older 2\n");
  fs::permissions(dir / "a.ini", fs::perms(0640));
  const timespec past{.tv_sec = 1'000'000'000, .tv_nsec = 0};
  const std::array<timespec, 2> times{past, past};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.ini").c_str(), times.data(), 0), 0);
}

struct BackupWay {
  std::string name;
  std::vector<std::string> options;
  std::string backup;  // the name it must get
  bool inplace;
};

const std::vector<BackupWay> backup_ways{
    {"replace_simple", {"--backup=simple"}, "a.ini~", false},
    // As cp does: numbered, as the file has numbered backups already.
    {"replace_existing", {"--backup"}, "a.ini.~3~", false},
    {"replace_numbered", {"--backup=numbered"}, "a.ini.~3~", false},
    {"inplace_simple", {"--backup=simple", "--inplace"}, "a.ini~", true},
    {"inplace_numbered", {"--backup=numbered", "--inplace"}, "a.ini.~3~", true},
};

// The backup holds the old bytes: a replacement keeps the old inode itself under the backup name;
// an in-place rewrite keeps the inode for the file and gives the backup a copy with the file's
// permission bits and modification time. A second run that changes nothing makes none.
TEST(Backup, KeepsTheOldFileWhenTheFileIsWritten) {
  for (const BackupWay& way : backup_ways) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    lay_out_backups(dir);
    const struct stat old = status_of(dir / "a.ini");
    const std::vector<std::string> args = with({"--set", "a.ini", "s", "k", "w"}, way.options);

    const RunResult result = run_brevaki(dir.path(), args);

    EXPECT_EQ(result.status, 0) << result.err;
    Files expected{{"a.ini", "[s]\nk = w\n"}, {"a.ini~", "older\n"}, {"a.ini.~2~", "older 2\n"}};
    expected[way.backup] = "[s]\nk = v\n";
    EXPECT_EQ(read_files(dir.path()), expected);
    const struct stat file = status_of(dir / "a.ini");
    const struct stat backup = status_of(dir / way.backup);
    EXPECT_EQ(file.st_ino == old.st_ino, way.inplace);
    EXPECT_EQ(backup.st_ino == old.st_ino, !way.inplace);
    EXPECT_EQ(backup.st_mode & 07777, 0640U);
    EXPECT_EQ(backup.st_mtim.tv_sec, old.st_mtim.tv_sec);

    const std::string before = snapshot(dir.path());
    EXPECT_EQ(run_brevaki(dir.path(), args).status, 0);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// A file size limit that the old text fits and the new one does not: the write of the new text
// fails with EFBIG, the signal it would send ignored.
const RunOptions small_files{
    .prefix = {"sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\""}};
const std::string too_large(2000, 'x');

// A run that fails leaves the backups as they were: one that fails before it writes (a missing
// parameter), a replacement whose new text cannot be written, and an in-place rewrite whose copy
// of the old text cannot be made (a directory the user may not write).
TEST(Backup, AFailingRunLeavesNoNewBackup) {
  for (const BackupWay& way : backup_ways) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    lay_out_backups(dir);
    const Files before = read_files(dir.path());

    const RunResult missing = run_brevaki(
        dir.path(), with({"--existing", "--set", "a.ini", "s", "j", "x"}, way.options));
    EXPECT_EQ(missing.err, "Parameter not found: j\n");
    EXPECT_EQ(read_files(dir.path()), before);
    if (way.inplace) continue;

    const RunResult failed = run_brevaki(
        dir.path(), with({"--set", "a.ini", "s", "k", too_large}, way.options), small_files);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, (fs::canonical(dir.path()) / "a.ini").string() + ": File too large\n");
    EXPECT_EQ(read_files(dir.path()), before);
  }
  if (::geteuid() != 0) GTEST_SKIP() << "running as a second user needs root";
  if (!fs::exists("/usr/bin/setpriv") && !fs::exists("/bin/setpriv")) {
    GTEST_SKIP() << "setpriv is not installed";
  }
  const RunOptions as_nobody{.prefix = {"setpriv", "--reuid=" + std::to_string(nobody),
                                        "--regid=" + std::to_string(nobody), "--clear-groups"}};
  for (const BackupWay& way : backup_ways) {
    if (!way.inplace) continue;
    SCOPED_TRACE(way.name);
    TempDir dir;
    lay_out_backups(dir);
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(dir / "a.ini", fs::perms(0666));
    const Files before = read_files(dir.path());
    const RunResult refused =
        run_brevaki(dir.path(), with({"--set", "a.ini", "s", "k", "w"}, way.options), as_nobody);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              (fs::canonical(dir.path()) / way.backup).string() + ": Permission denied\n");
    EXPECT_EQ(read_files(dir.path()), before);
  }
}

// In place, the backup gets its name before the first byte of the file changes: a write that
// fails from then on leaves the file partly rewritten, and the backup with its old text.
TEST(Backup, AnInPlaceWriteThatFailsMidwayKeepsTheBackup) {
  for (const BackupWay& way : backup_ways) {
    if (!way.inplace) continue;
    SCOPED_TRACE(way.name);
    TempDir dir;
    lay_out_backups(dir);
    const RunResult failed = run_brevaki(
        dir.path(), with({"--set", "a.ini", "s", "k", too_large}, way.options), small_files);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "a.ini: File too large\n");
    EXPECT_NE(read_file(dir / "a.ini"), "[s]\nk = v\n");
    EXPECT_EQ(read_file(dir / way.backup), "[s]\nk = v\n");
  }
}

// A file that the run creates had no old state to keep; a link's target is backed up beside it.
TEST(Backup, NoneForACreatedFileAndBesideTheTargetOfALink) {
  for (const std::string mode : {"--backup", "--inplace"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    std::vector<std::string> options{"--backup"};
    if (mode == "--inplace") options.push_back(mode);
    EXPECT_EQ(run_brevaki(dir.path(), with({"--set", "new.ini", "s", "k", "v"}, options)).status,
              0);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"new.ini"});

    fs::create_directory(dir / "real");
    write_file(dir / "real/a.ini", "[s]\nk = v\n");
    fs::create_symlink("real/a.ini", dir / "link.ini");
    EXPECT_EQ(run_brevaki(dir.path(), with({"--set", "link.ini", "s", "k", "w"}, options)).status,
              0);
    EXPECT_EQ(read_files(dir / "real"),
              (Files{{"a.ini", "[s]\nk = w\n"}, {"a.ini~", "[s]\nk = v\n"}}));
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"link.ini", "new.ini", "real"}));
  }
}

}  // namespace
}  // namespace brevaki::testing::preview_test
