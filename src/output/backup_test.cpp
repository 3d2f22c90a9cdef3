#include "output/backup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_dir.hpp"

namespace brevaki::backup_test {
namespace {

using brevaki::testing::entries;
using brevaki::testing::read_file;
using brevaki::testing::TempDir;
using brevaki::testing::write_file;

ino_t inode_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_ino;
}

TEST(Backup, LinksTheFileItselfUnderItsName) {
  struct Row {
    BackupNaming naming;
    std::vector<std::string> before;  // older backups
    std::string name;
  };
  for (const Row& row : std::vector<Row>{
           {BackupNaming::simple, {}, "a.ini~"},
           {BackupNaming::numbered, {}, "a.ini.~1~"},
           // The highest number counts, gaps and leading zeros aside; other names do not.
           {BackupNaming::numbered,
            {"a.ini.~2~", "a.ini.~09~", "a.ini.~x~", "a.ini.~~", "b.ini.~12~", "a.ini~"},
            "a.ini.~10~"}}) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    write_file(dir / "a.ini", "old\n");
    for (const std::string& older : row.before) write_file(dir / older, "older\n");
    EXPECT_EQ(backup_name(dir / "a.ini", {.naming = row.naming}), dir / row.name);
    {
      Backup backup(dir / "a.ini", {.naming = row.naming}, std::nullopt);
      EXPECT_EQ(backup.name(), dir / row.name);
      EXPECT_EQ(inode_of(dir / row.name), inode_of(dir / "a.ini"));
      backup.commit();
    }
    EXPECT_EQ(read_file(dir / row.name), "old\n");
    EXPECT_EQ(entries(dir.path()).size(), row.before.size() + 2);
  }
}

// The older simple backup stays until the commit; a backup dropped without one leaves every name
// as it was.
TEST(Backup, ReplacesAnOlderSimpleBackupOnlyWhenCommitted) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "dropped");
    TempDir dir;
    write_file(dir / "a.ini", "old\n");
    write_file(dir / "a.ini~", "older\n");
    {
      Backup backup(dir / "a.ini", BackupRequest{}, std::nullopt);
      EXPECT_EQ(read_file(dir / "a.ini~"), "older\n");
      EXPECT_EQ(entries(dir.path()).size(), 3U);  // and one under a temporary name
      if (commit) backup.commit();
    }
    EXPECT_EQ(read_file(dir / "a.ini~"), commit ? "old\n" : "older\n");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.ini", "a.ini~"}));
  }
}

TEST(Backup, DroppedWithoutCommitLeavesNoNewName) {
  for (const BackupNaming naming : {BackupNaming::simple, BackupNaming::numbered}) {
    TempDir dir;
    write_file(dir / "a.ini", "old\n");
    { const Backup backup(dir / "a.ini", {.naming = naming}, std::nullopt); }
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.ini"});
  }
}

TEST(Backup, LinksAnOpenFileThatHasNoName) {
  TempDir dir;
  write_file(dir / "a.ini", "new\n");
  const int fd = ::open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) GTEST_SKIP() << "no unnamed files here";
  ASSERT_EQ(::write(fd, "copy\n", 5), 5);
  Backup backup(dir / "a.ini", {.naming = BackupNaming::numbered}, fd);
  backup.commit();
  ::close(fd);
  EXPECT_EQ(read_file(dir / "a.ini.~1~"), "copy\n");
  EXPECT_EQ(read_file(dir / "a.ini"), "new\n");
}

// A rename over a directory would fail only after the file was written: refused at once.
TEST(Backup, RefusesADirectoryUnderTheSimpleName) {
  TempDir dir;
  write_file(dir / "a.ini", "old\n");
  std::filesystem::create_directory(dir / "a.ini~");
  try {
    const Backup backup(dir / "a.ini", BackupRequest{}, std::nullopt);
    ADD_FAILURE() << "no failure";
  } catch (const std::system_error& failure) {
    EXPECT_EQ(failure.code(), std::errc::is_a_directory);
  }
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.ini", "a.ini~"}));
}

// Numbers are counted in decimal digits, as cp counts them: the largest machine number is followed
// by the next one up, never by 0.
TEST(Backup, NumbersPastTheLargestMachineNumber) {
  struct Row {
    std::vector<std::string> before;
    std::string name;
  };
  for (const Row& row : std::vector<Row>{
           {{"a.ini.~18446744073709551615~"}, "a.ini.~18446744073709551616~"},
           {{"a.ini.~99999999999999999999999~", "a.ini.~7~"}, "a.ini.~100000000000000000000000~"},
           {{"a.ini.~0~"}, "a.ini.~1~"}}) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    write_file(dir / "a.ini", "old\n");
    for (const std::string& older : row.before) write_file(dir / older, "older\n");
    EXPECT_EQ(backup_name(dir / "a.ini", {.naming = BackupNaming::numbered}), dir / row.name);
  }
}

// `existing` is numbered only where the file has numbered backups; `none` asks for nothing; the
// suffix of a simple backup is the one given.
TEST(BackupRequestFor, DecidesExistingByTheBackupsThere) {
  TempDir dir;
  write_file(dir / "a.ini", "old\n");
  write_file(dir / "b.ini", "old\n");
  write_file(dir / "b.ini.~4~", "older\n");
  EXPECT_EQ(backup_request(dir / "a.ini", BackupControl::none, "~"), std::nullopt);
  const std::optional<BackupRequest> simple =
      backup_request(dir / "a.ini", BackupControl::existing, ".bak");
  ASSERT_TRUE(simple);
  EXPECT_EQ(simple->naming, BackupNaming::simple);
  EXPECT_EQ(backup_name(dir / "a.ini", *simple), dir / "a.ini.bak");
  const std::optional<BackupRequest> numbered =
      backup_request(dir / "b.ini", BackupControl::existing, "~");
  ASSERT_TRUE(numbered);
  EXPECT_EQ(backup_name(dir / "b.ini", *numbered), dir / "b.ini.~5~");
}

// claim() gives the backup its name while the file is as it was; the older backup waits aside and
// comes back when the backup is dropped, so that a run that fails after the claim loses nothing.
TEST(Backup, AClaimedBackupDroppedPutsTheOlderOneBack) {
  TempDir dir;
  write_file(dir / "a.ini", "old\n");
  write_file(dir / "a.ini~", "older\n");
  {
    Backup backup(dir / "a.ini", BackupRequest{}, std::nullopt);
    backup.claim();
    EXPECT_EQ(read_file(dir / "a.ini~"), "old\n");
    EXPECT_EQ(entries(dir.path()).size(), 3U);  // the older one under a temporary name
  }
  EXPECT_EQ(read_file(dir / "a.ini~"), "older\n");
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.ini", "a.ini~"}));
}

// What a check can tell without making the backup: a directory under the name, and an older
// backup that may not be replaced. A numbered backup takes a new name and replaces nothing.
TEST(RequireBackupPossible, RefusesWhatTheRealBackupWould) {
  TempDir dir;
  write_file(dir / "a.ini", "old\n");
  EXPECT_NO_THROW(require_backup_possible(dir / "a.ini", BackupRequest{}));
  std::filesystem::create_directory(dir / "a.ini~");
  try {
    require_backup_possible(dir / "a.ini", BackupRequest{});
    ADD_FAILURE() << "no failure";
  } catch (const std::system_error& failure) {
    EXPECT_EQ(failure.code(), std::errc::is_a_directory);
  }
  EXPECT_NO_THROW(require_backup_possible(dir / "a.ini", {.naming = BackupNaming::numbered}));
}

TEST(Backup, AnImmutableOlderBackupFailsTheClaimAndStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "setting the immutable flag needs root";
  TempDir dir;
  write_file(dir / "a.ini", "old\n");
  write_file(dir / "a.ini~", "older\n");
  if (std::system(("chattr +i '" + (dir / "a.ini~") + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "this file system takes no immutable flag";
  }
  EXPECT_THROW(require_backup_possible(dir / "a.ini", BackupRequest{}), std::system_error);
  try {
    Backup backup(dir / "a.ini", BackupRequest{}, std::nullopt);
    backup.claim();
    ADD_FAILURE() << "claimed";
  } catch (const std::system_error& failure) {
    EXPECT_EQ(failure.code(), std::errc::operation_not_permitted);
  }
  EXPECT_EQ(std::system(("chattr -i '" + (dir / "a.ini~") + "'").c_str()), 0);
  EXPECT_EQ(read_file(dir / "a.ini~"), "older\n");
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.ini", "a.ini~"}));
}

}  // namespace
}  // namespace brevaki::backup_test
