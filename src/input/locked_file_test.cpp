/*
 * Checks LockedFile against real files in temporary directories: which lock a mode takes, what the
 * constructor creates or refuses, and what its destructor leaves on disk. A test builds the
 * object, looks at its descriptors and text, and compares the lock reported by
 * lock_seen_from_outside with an fcntl lock type. Constructions that must fail run inside
 * fatal_report, whose string carries the exit status and the message. Several outcomes depend on
 * when the object dies, so scopes and temporaries are part of what is tested.
 */
#include "input/locked_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fatal_report.hpp"
#include "support/lock_probe.hpp"
#include "support/temp_dir.hpp"

namespace brevaki::locked_file_test {
namespace {

using brevaki::testing::fatal_report;
using brevaki::testing::TempDir;
using brevaki::testing::write_file;
using Create = LockedFile::Create;

using brevaki::testing::lock_seen_from_outside;

// A failing fstat is recorded as a test failure without stopping the test; st was zeroed, so the
// result is then 0.
ino_t inode_of_fd(int fd) {
  struct stat st {};
  EXPECT_EQ(::fstat(fd, &st), 0);
  return st.st_ino;
}

TEST(LockedFile, GetSharesTheLockAndEveryOtherModeHoldsItAlone) {
  struct Row {
    Mode operation;
    int lock_type;
  };
  for (const Row& row : std::vector<Row>{
           {Mode::get, F_RDLCK}, {Mode::set, F_WRLCK}, {Mode::del, F_WRLCK}, {Mode::merge, F_WRLCK}}) {
    SCOPED_TRACE(operation_word(row.operation));
    TempDir dir;
    write_file(dir / "a.ini", "[s]\n");
    LockedFile file(dir / "a.ini", row.operation, Create::yes);
    EXPECT_TRUE(file.locked);
    // The kernel does not report a process's own record locks as conflicting with itself, so the
    // lock has to be probed from outside.
    EXPECT_EQ(lock_seen_from_outside(dir / "a.ini"), row.lock_type);
  }
}

TEST(LockedFile, KeepsASecondDescriptorOnTheLockedFile) {
  TempDir dir;
  write_file(dir / "a.ini", "[s]\n");
  LockedFile file(dir / "a.ini", Mode::set, Create::yes);
  // Stops the test here when the descriptor is absent, as the inode comparison below would
  // otherwise call fstat on -1.
  ASSERT_GE(file.path_descriptor, 0);
  EXPECT_NE(file.path_descriptor, file.descriptor);
  EXPECT_EQ(inode_of_fd(file.path_descriptor), inode_of_fd(file.descriptor));
}

TEST(LockedFile, ReleaseGivesUpTheLockAndIsIdempotent) {
  TempDir dir;
  write_file(dir / "a.ini", "[s]\n");
  LockedFile file(dir / "a.ini", Mode::set, Create::yes);
  file.release();
  // The first call left both descriptors at -1 and locked false, so this one has nothing to unlock
  // or close. The destructor later calls release() once more.
  file.release();
  EXPECT_FALSE(file.locked);
  EXPECT_EQ(file.descriptor, -1);
  EXPECT_EQ(file.path_descriptor, -1);
  // Probed while the object is still alive, so it is release() and not the destructor that gave up
  // the lock.
  EXPECT_EQ(lock_seen_from_outside(dir / "a.ini"), F_UNLCK);
}

TEST(LockedFile, ReadsEveryByteOfALargeFile) {
  TempDir dir;
  std::string content;
  // The counter makes the lines differ, so a lost or repeated piece would show in the comparison.
  // The first line, k0, takes 8 bytes with its NUL and newline.
  for (int i = 0; content.size() < 300'000; ++i) {
    content += "k" + std::to_string(i) + " = ";
    content += '\0';  // the reader must not stop at a NUL byte
    content += "v\n";
  }
  write_file(dir / "a.ini", content);
  const LockedFile file(dir / "a.ini", Mode::get, Create::yes);
  EXPECT_EQ(file.read_all(), content);
}

TEST(LockedFile, CreatesAMissingFileForSetAndMerge) {
  for (const Mode operation : {Mode::set, Mode::merge}) {
    SCOPED_TRACE(operation_word(operation));
    TempDir dir;
    // The file is created with mode 0666, so a mask of 022 gives 0644 whatever mask the tests were
    // started with. The mask belongs to the whole process and is put back right after the open.
    const mode_t mask = ::umask(022);
    const LockedFile file(dir / "new.ini", operation, Create::yes);
    ::umask(mask);
    EXPECT_EQ(file.read_all(), "");
    struct stat st {};
    // Has to come before the end of the loop body: the file is empty and not kept, so the
    // destructor removes it.
    ASSERT_EQ(::stat((dir / "new.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644U);
  }
}

TEST(LockedFile, DelOfAMissingFileReadsNothingAndHoldsNoLock) {
  TempDir dir;
  write_file(dir / "plain", "x");
  // The first two names fail with ENOENT and the third with ENOTDIR, because plain is a regular
  // file. A del goes on with the empty text for both errors.
  for (const std::string name : {"missing.ini", "no/such/dir.ini", "plain/a.ini"}) {
    SCOPED_TRACE(name);
    const LockedFile file(dir / name, Mode::del, Create::yes);
    EXPECT_EQ(file.descriptor, -1);
    EXPECT_FALSE(file.locked);
    EXPECT_EQ(file.read_all(), "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.ini"));
}

// An edit that only works out what it would write (--check) reads, under the lock a reader takes,
// and creates nothing.
TEST(LockedFile, AnEditThatDoesNotWriteReadsUnderTheSharedLock) {
  for (const Mode operation : {Mode::set, Mode::del, Mode::merge}) {
    SCOPED_TRACE(operation_word(operation));
    TempDir dir;
    write_file(dir / "a.ini", "[s]\n");
    const LockedFile file(dir / "a.ini", operation, Create::yes, LockedFile::Writes::no);
    EXPECT_EQ(lock_seen_from_outside(dir / "a.ini"), F_RDLCK);
    // O_ACCMODE leaves only the access mode, so other status flags cannot disturb the comparison.
    EXPECT_EQ(::fcntl(file.descriptor, F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_EQ(file.read_all(), "[s]\n");
    EXPECT_FALSE(file.was_missing());

    const LockedFile missing(dir / "new.ini", operation, Create::yes, LockedFile::Writes::no);
    EXPECT_TRUE(missing.was_missing());
    EXPECT_FALSE(missing.locked);
    EXPECT_EQ(missing.read_all(), "");
    EXPECT_FALSE(std::filesystem::exists(dir / "new.ini"));
  }
}

TEST(LockedFile, TellsWhetherTheFileWasMissing) {
  TempDir dir;
  write_file(dir / "a.ini", "[s]\n");
  EXPECT_FALSE(LockedFile(dir / "a.ini", Mode::set, Create::yes).was_missing());
  // The temporary dies at the end of the statement, which removes the new.ini it had just created.
  // Here was_missing() is true through _created; in the del line below it is true through
  // _missing.
  EXPECT_TRUE(LockedFile(dir / "new.ini", Mode::set, Create::yes).was_missing());
  EXPECT_TRUE(LockedFile(dir / "gone.ini", Mode::del, Create::yes).was_missing());
}

// What a run leaves once its LockedFile goes, as a failure unwinds or the run ends: the file it
// created stays only where the run kept it, and no lock is left behind either way.
TEST(LockedFile, GoingAwayRemovesTheFileItCreatedUnlessKeptAndGivesUpTheLock) {
  struct Row {
    std::string name;
    bool existed;
    bool written;
    bool kept;
    bool stays;
  };
  // Removal needs a file this object created, not kept, still at the path and of size 0. Only the
  // first row meets all of that: the third has text in it, and the last is empty but was there
  // before.
  for (const Row& row : std::vector<Row>{{"created", false, false, false, false},
                                         {"created_and_kept", false, false, true, true},
                                         {"created_and_written", false, true, false, true},
                                         {"existing", true, false, false, true}}) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string path = dir / "a.ini";
    if (row.existed) write_file(path, "");
    {
      LockedFile file(path, Mode::set, Create::yes);
      // The destructor removes nothing without the lock, so the rows mean something only when it
      // is held.
      ASSERT_TRUE(file.locked);
      // Another run's text: the file is no longer the empty one this run made.
      if (row.written) write_file(path, "[s]\n");
      if (row.kept) file.keep();
    }
    EXPECT_EQ(std::filesystem::exists(path), row.stays);
    if (row.stays) {
      EXPECT_EQ(lock_seen_from_outside(path), F_UNLCK);
    }
  }
}

// Where the writing run would fail to open or create the file, the run that does not write fails
// alike.
TEST(LockedFile, AnEditThatDoesNotWriteFailsAsTheWritingOneWould) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  write_file(dir / "plain", "x");
  struct Row {
    std::string name;
    Mode operation;
    Create create;
    std::string message;
  };
  // The rows fail at different points. Create::no rethrows the ENOENT of the open; no/dir.ini gets
  // past that and fails when its directory is checked for write access; ENOTDIR is tolerated for
  // del only; sub opens for reading and is then refused with EISDIR.
  for (const Row& row :
       std::vector<Row>{{"missing.ini", Mode::set, Create::no, "No such file or directory"},
                        {"no/dir.ini", Mode::set, Create::yes, "No such file or directory"},
                        {"no/dir.ini", Mode::merge, Create::yes, "No such file or directory"},
                        {"plain/a.ini", Mode::set, Create::yes, "Not a directory"},
                        {"sub", Mode::set, Create::yes, "Is a directory"}}) {
    SCOPED_TRACE(row.name + " " + std::string(operation_word(row.operation)));
    const std::string path = dir / row.name;
    EXPECT_EQ(
        fatal_report([&] { LockedFile(path, row.operation, row.create, LockedFile::Writes::no); }),
        "status 1: " + path + ": " + row.message);
  }
}

TEST(LockedFile, ReportsTheOsErrorNamingTheFileAndCreatesNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  struct Row {
    std::string name;
    Mode operation;
    Create create;
    std::string message;
  };
  // Create::no makes even a del fail on a missing file, while Create::yes changes nothing for a
  // get, which never creates.
  for (const Row& row :
       std::vector<Row>{{"missing.ini", Mode::get, Create::yes, "No such file or directory"},
                        {"missing.ini", Mode::set, Create::no, "No such file or directory"},
                        {"missing.ini", Mode::del, Create::no, "No such file or directory"},
                        {"no/dir.ini", Mode::set, Create::yes, "No such file or directory"},
                        {"sub", Mode::get, Create::yes, "Is a directory"},
                        {"sub", Mode::set, Create::yes, "Is a directory"},
                        {"sub", Mode::del, Create::yes, "Is a directory"},
                        {"sub", Mode::merge, Create::no, "Is a directory"}}) {
    SCOPED_TRACE(row.name + " " + std::string(operation_word(row.operation)));
    const std::string path = dir / row.name;
    EXPECT_EQ(fatal_report([&] { LockedFile(path, row.operation, row.create); }),
              "status 1: " + path + ": " + row.message);
  }
  // The rows share one directory, so a single look after the loop covers the three that name
  // missing.ini.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.ini"));
}

}  // namespace
}  // namespace brevaki::locked_file_test
