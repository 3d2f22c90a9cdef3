/*
 * Tests how a finished text reaches its destination: put in place as a new file, written through
 * the existing file, or sent to standard output. Free-standing tests call the two file writers and
 * their helpers directly, while the WriteOutput fixture prepares a RunState as it stands after
 * reading a.ini, lets a test change its fields, and then calls write_output. The inode number is
 * the main evidence throughout: a new one means the file was replaced, the same one means it was
 * rewritten in place. Modification times set far back reveal a write that leaves the same bytes.
 */
#include "output/write_output.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "ini/failures.hpp"
#include "input/locked_file.hpp"
#include "output/text_pieces.hpp"
#include "state/output_sink.hpp"
#include "state/run_state.hpp"
#include "support/options.hpp"
#include "support/lock_probe.hpp"
#include "support/temp_dir.hpp"

namespace brevaki::write_output_test {
namespace {

using brevaki::testing::read_file;
using brevaki::testing::TempDir;
using brevaki::testing::write_file;

// Follows symbolic links, as stat does. The check is an EXPECT because ASSERT cannot be used in a
// function that returns a value; after a failure the caller gets the zeroed struct and the test
// goes on.
struct stat status_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// Sets both times of the file to a moment long past, so that any later write shows.
void age(const std::string& path) {
  const timespec past{.tv_sec = 1'000'000'000, .tv_nsec = 0};
  // utimensat takes the access time first and the modification time second.
  const timespec times[2] = {past, past};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Sorted because directory_iterator promises no order. Lists subdirectories by name but does not
// go into them.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Gives the zero errc when the block throws nothing, so a test that expects an error fails instead
// of passing by accident. Exceptions other than system_error go through to the test.
std::errc error_of(const std::function<void()>& block) {
  try {
    block();
  } catch (const std::system_error& failure) {
    return static_cast<std::errc>(failure.code().value());
  }
  return std::errc{};
}

TEST(FileReplace, PutsANewFileInPlaceWithTheOldPermissionsAndAccessTime) {
  TempDir dir;
  const std::string path = dir / "a.ini";
  write_file(path, "[s]\nk = old\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  age(path);
  const struct stat before = status_of(path);

  RunState::file_replace(path, "[s]\nk = new\n");

  // Taken before read_file below, since reading may move the access time that is compared here.
  const struct stat after = status_of(path);
  EXPECT_EQ(read_file(path), "[s]\nk = new\n");
  // Two files that exist at the same time cannot share an inode number, so a different one shows
  // that the text went into a new file.
  EXPECT_NE(after.st_ino, before.st_ino);
  // The mask drops the file type bits and keeps the permissions with the setuid, setgid and sticky
  // bits.
  EXPECT_EQ(after.st_mode & 07777, 0640U);
  EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
  EXPECT_NE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);  // the write came after the copy
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.ini"});
}

TEST(FileReplace, GivesTheNewFileTheOldOwnerWhenRunAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  TempDir dir;
  const std::string path = dir / "a.ini";
  write_file(path, "x = 1\n");
  // The two ids differ so that a swap of owner and group would show. No account needs to have
  // them, as chown takes plain numbers.
  ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
  // Set after the chown, so that the setgid bit is in place whatever the chown does to the mode.
  ASSERT_EQ(::chmod(path.c_str(), 02640), 0);

  RunState::file_replace(path, "x = 2\n");

  const struct stat after = status_of(path);
  EXPECT_EQ(after.st_uid, 1234U);
  EXPECT_EQ(after.st_gid, 5678U);
  EXPECT_EQ(after.st_mode & 07777, 02640U);  // not cleared by the change of owner
}

TEST(FileReplace, LeavesNoTemporaryFileBehindWhenAStepFails) {
  struct Row {
    std::string name;
    std::string target;  // under the directory
    std::errc failure;
  };
  for (const Row& row : std::vector<Row>{
           // the status copy finds no target
           {"missing_target", "new.ini", std::errc::no_such_file_or_directory},
           // the rename cannot put a file over a directory
           {"target_is_directory", "sub", std::errc::is_a_directory},
           // the temporary file cannot be created at all
           {"missing_directory", "none/a.ini", std::errc::no_such_file_or_directory}}) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    write_file(dir / "a.ini", "[s]\n");
    std::filesystem::create_directory(dir / "sub");
    // Taken after the setup, so it holds exactly a.ini and sub; a temporary file of any name would
    // make the later listing differ.
    const std::vector<std::string> before = names_in(dir.path());

    EXPECT_EQ(error_of([&] { RunState::file_replace(dir / row.target, "[s]\nk = v\n"); }),
              row.failure);

    EXPECT_EQ(names_in(dir.path()), before);
    // The listing above does not look inside sub, so a file left there needs its own check.
    EXPECT_TRUE(names_in(dir / "sub").empty());
    EXPECT_EQ(read_file(dir / "a.ini"), "[s]\n");
  }
}

TEST(FileReplace, LeavesNothingBehindInADirectoryItMayNotWrite) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  TempDir dir;
  write_file(dir / "a.ini", "[s]\n");
  // Read and search stay allowed, but without write permission no entry can be created or renamed
  // in the directory.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
  // Stays 0 when nothing is thrown, which makes the comparison with EACCES below fail.
  int failure = 0;
  try {
    RunState::file_replace(dir / "a.ini", "x");
  } catch (const ReplaceRefused& refused) {
    failure = refused.error_number;
    // Directory permissions govern the entries, not the contents of a file: a.ini can still be
    // opened for writing, so a rewrite in place remains possible.
    EXPECT_EQ(refused.in_place, ReplaceRefused::InPlace::works);
  }
  // Write permission comes back before the checks, so that the directory can be emptied again even
  // when one of them fails.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
  EXPECT_EQ(failure, EACCES);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.ini"});
}

TEST(RemoveFileOnError, RemovesTheFileAndPassesTheSameFailureOn) {
  TempDir dir;
  const std::string path = dir / "t.tmp";
  write_file(path, "partial");
  try {
    remove_file_on_error(path,
                         [] { throw std::system_error(ENOSPC, std::generic_category(), "x"); });
    ADD_FAILURE() << "the failure was swallowed";
  } catch (const std::system_error& failure) {
    EXPECT_EQ(failure.code(), std::errc::no_space_on_device);
    // Compared with a freshly built exception rather than a literal, because the wording of the
    // message belongs to the library.
    EXPECT_STREQ(failure.what(), std::system_error(ENOSPC, std::generic_category(), "x").what());
  }
  EXPECT_FALSE(std::filesystem::exists(path));

  // A failure of another kind passes unchanged as well, and a block that succeeds keeps its file.
  write_file(path, "partial");
  EXPECT_THROW(remove_file_on_error(path, [] { throw std::logic_error("x"); }), std::logic_error);
  EXPECT_FALSE(std::filesystem::exists(path));
  write_file(path, "done");
  remove_file_on_error(path, [] {});
  EXPECT_EQ(read_file(path), "done");
}

// The removal's failure names the file left behind; the run reports it, once.
TEST(RemoveFileOnError, PassesTheRemovalFailureOnInsteadAndPrintsNothingItself) {
  TempDir dir;
  const std::string path = dir / "t.tmp";
  std::filesystem::create_directory(path);  // unlink refuses a directory
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const std::errc failure = error_of([&] {
    remove_file_on_error(path, [] { throw std::system_error(EIO, std::generic_category(), "x"); });
  });
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The removal throws inside the catch block, before the rethrow is reached, so its error
  // replaces the EIO of the block.
  EXPECT_EQ(failure, std::errc::is_a_directory);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
}

TEST(DeleteIfExists, TakesAMissingFileAsDone) {
  TempDir dir;
  EXPECT_NO_THROW(delete_if_exists(dir / "missing"));
  write_file(dir / "present", "x");
  delete_if_exists(dir / "present");
  EXPECT_FALSE(std::filesystem::exists(dir / "present"));
}

// More pieces than one writev takes, some of them empty, as a large edit's text may have.
struct ManyPieces {
  ManyPieces() {
    // Lengths run 0 to 5 and start over, letters a to z: the pieces begin "", "b", "cc", "ddd",
    // "eeee", "fffff", "", "h". That makes 500 empty and 2500 filled pieces, 7500 bytes in all;
    // with IOV_MAX at 1024, as on Linux, even the filled ones need three calls.
    for (int i = 0; i < 3000; ++i) {
      owned.emplace_back(static_cast<std::size_t>(i % 6), static_cast<char>('a' + i % 26));
    }
    // A second loop, because growing `owned` may move its strings, and a short string keeps its
    // characters inside the object; views taken earlier could dangle.
    for (const std::string& piece : owned) {
      views.emplace_back(piece);
      text += piece;
    }
  }
  std::vector<std::string> owned;
  // These point into `owned`, so they hold only as long as this object does, and a copy's views
  // would still point into the original.
  std::vector<std::string_view> views;
  std::string text;
};

// A writev that takes at most `at_most` bytes a call, and when `interrupted` fails every other call
// with EINTR before it writes anything.
TEST(WritePieces, WritesEveryByteInOrderThroughShortWritesAndInterrupts) {
  const ManyPieces many;
  struct Row {
    std::size_t at_most;
    bool interrupted;
  };
  // A limit of 1 splits every piece longer than a byte. A limit of 7 ends inside a piece: the
  // first successful call takes "b", "cc", "ddd" and one "e", and the next must begin with the
  // other three. With IOV_MAX at 1024 a batch holds little more than 3000 bytes, so the two large
  // limits let it through whole.
  for (const Row& row : std::vector<Row>{{1, false}, {7, true}, {5000, false}, {SIZE_MAX, true}}) {
    SCOPED_TRACE(std::to_string(row.at_most) + (row.interrupted ? " interrupted" : ""));
    std::string written;
    int calls = 0;
    bool batches_in_bounds = true;
    write_pieces(
        many.views,
        [&](const iovec* buffers, int count) -> ssize_t {
          // Collected in a flag and checked once after the run, so that a broken batch does not
          // report a failure for each call.
          batches_in_bounds = batches_in_bounds && count > 0 && count <= IOV_MAX;
          // The first call fails, the second writes, the third fails, and so on. The counter moves
          // only in interrupted rows, because && stops before it otherwise.
          if (row.interrupted && calls++ % 2 == 0) {
            errno = EINTR;
            return -1;
          }
          std::size_t n = 0;
          for (int i = 0; i < count && n < row.at_most; ++i) {
            // A call given nothing but empty buffers would return 0, which a caller cannot tell
            // from making no progress.
            batches_in_bounds = batches_in_bounds && buffers[i].iov_len > 0;
            // The last buffer may be taken in part, so the total never passes the limit.
            const std::size_t taken = std::min(buffers[i].iov_len, row.at_most - n);
            written.append(static_cast<const char*>(buffers[i].iov_base), taken);
            n += taken;
          }
          return static_cast<ssize_t>(n);
        },
        "a.ini");
    EXPECT_EQ(written, many.text);
    EXPECT_TRUE(batches_in_bounds);
  }
}

// Any error but EINTR has to end the writing at once: this writer fails the same way each time, so
// retrying would never finish.
TEST(WritePieces, PassesAFailureOnNamingThePath) {
  const ManyPieces many;
  try {
    write_pieces(
        many.views,
        [](const iovec*, int) -> ssize_t {
          errno = ENOSPC;
          return -1;
        },
        "a.ini");
    ADD_FAILURE() << "the failure was swallowed";
  } catch (const std::system_error& failure) {
    EXPECT_EQ(failure.code(), std::errc::no_space_on_device);
    EXPECT_STREQ(failure.what(),
                 std::system_error(ENOSPC, std::generic_category(), "a.ini").what());
  }
}

// Both ways of writing a file take the pieces whole, beyond one writev's worth.
TEST(WritePieces, FileReplaceAndRewriteWriteEveryPiece) {
  const ManyPieces many;
  using Write = void (*)(const std::string&, std::span<const std::string_view>,
                         const std::optional<BackupRequest>&);
  // The casts pick the overload that takes pieces, as the other tests pass a single string. A
  // function pointer carries no default arguments, hence the explicit nullopt below.
  for (const Write write :
       {static_cast<Write>(&RunState::file_replace), static_cast<Write>(&RunState::file_rewrite)}) {
    TempDir dir;
    const std::string path = dir / "a.ini";
    // The old file ends with the same text but is longer by the heading, so a rewrite that did not
    // cut the file to its new length would leave a tail.
    write_file(path, "[s]\nk = a much longer old text than the new one\n" + many.text);
    write(path, many.views, std::nullopt);
    EXPECT_EQ(read_file(path), many.text);
  }
}

TEST(FileRewrite, WritesThroughTheFileItselfSoOtherLinksSeeTheText) {
  TempDir dir;
  const std::string path = dir / "a.ini";
  write_file(path, "[s]\nk = a much longer old text\n");
  // A hard link is a second name for the same inode. Replacing a.ini would leave link.ini with the
  // old text.
  ASSERT_EQ(::link(path.c_str(), (dir / "link.ini").c_str()), 0);
  const ino_t inode = status_of(path).st_ino;

  RunState::file_rewrite(path, "[s]\nk = v\n");

  EXPECT_EQ(read_file(path), "[s]\nk = v\n");
  EXPECT_EQ(read_file(dir / "link.ini"), "[s]\nk = v\n");
  EXPECT_EQ(status_of(path).st_ino, inode);
}

TEST(FileRewrite, CreatesAMissingFileAndFailsInAMissingDirectory) {
  TempDir dir;
  // A file requested with 0666 comes out as 0640 under this mask. The mask belongs to the whole
  // process, so the old one is put back for the tests that follow.
  const mode_t mask = ::umask(027);
  RunState::file_rewrite(dir / "new.ini", "x = 1\n");
  ::umask(mask);
  EXPECT_EQ(read_file(dir / "new.ini"), "x = 1\n");
  EXPECT_EQ(status_of(dir / "new.ini").st_mode & 07777, 0640U);
  EXPECT_EQ(error_of([&] { RunState::file_rewrite(dir / "none/a.ini", "x"); }),
            std::errc::no_such_file_or_directory);
}

TEST(QuoteVal, QuotesForTheShellAndKeepsTheLineWhole) {
  struct Row {
    std::string val, quoted;
  };
  // A dash or a dot is enough to bring quotes. A single quote cannot stand inside single quotes,
  // so it's closes them, adds an escaped quote and opens them again: 'it'\''s'. A newline becomes
  // a backslash and an n, which keeps a report on one line.
  for (const Row& row : std::vector<Row>{{"timeout", "timeout"},
                                         {"--set", "'--set'"},
                                         {"app.ini", "'app.ini'"},
                                         {"it's", "'it'\\''s'"},
                                         {"a\nb", "'a\\nb'"},
                                         {"", "''"}}) {
    SCOPED_TRACE(row.val);
    EXPECT_EQ(RunState::quote_val(row.val), row.quoted);
  }
}

// A run that read `old_text` from a.ini and is about to write.
class WriteOutput : public ::testing::Test {
 protected:
  static constexpr const char* old_text = "[server]\ntimeout = 10\n";

  void SetUp() override {
    write_file(path, old_text);
    age(path);
    // Has to follow age, so that the recorded modification time is the old one that
    // expect_untouched looks for.
    before = status_of(path);
    // Nothing in the fixture reads a.ini into the run, so the text that the result is compared
    // with is handed over here.
    brevaki.text_as_read = std::make_shared<const std::string>(old_text);
    brevaki.set_operation(operation({"--set", path, "server", "timeout", "30"}));
    brevaki.output = path;
  }

  // Runs write_output and returns what it wrote on standard error.
  std::string write(const std::string& text) {
    ::testing::internal::CaptureStderr();
    brevaki.write_output(TextPieces(text));
    return ::testing::internal::GetCapturedStderr();
  }

  // The text alone would not reveal a write of the same bytes: the inode shows a replacement and
  // the modification time shows a write in place.
  void expect_untouched() {
    const struct stat now = status_of(path);
    EXPECT_EQ(read_file(path), old_text);
    EXPECT_EQ(now.st_ino, before.st_ino);
    EXPECT_EQ(now.st_mtim.tv_sec, before.st_mtim.tv_sec);
  }

  // Has to be declared before `path`, whose initializer uses it. Members are destroyed in reverse
  // order, so the run and any lock it holds go before the directory does.
  TempDir dir;
  std::string path = dir / "a.ini";
  struct stat before {};
  RunState brevaki;
};

TEST_F(WriteOutput, LeavesTheFileAloneWhenTheTextIsUnchanged) {
  for (const bool inplace : {false, true}) {
    brevaki.inplace = inplace;
    EXPECT_EQ(write(old_text), "");
    expect_untouched();
  }
}

TEST_F(WriteOutput, ReplacesTheFileWhenTheTextChanged) {
  EXPECT_EQ(write("[server]\ntimeout = 30\n"), "");
  EXPECT_EQ(read_file(path), "[server]\ntimeout = 30\n");
  EXPECT_NE(status_of(path).st_ino, before.st_ino);
}

TEST_F(WriteOutput, RewritesInPlaceWhenAsked) {
  brevaki.inplace = true;
  write("[server]\ntimeout = 30\n");
  EXPECT_EQ(read_file(path), "[server]\ntimeout = 30\n");
  EXPECT_EQ(status_of(path).st_ino, before.st_ino);
}

// A process that holds a lock on the file keeps it through every descriptor it has; closing any
// descriptor of the file ends it.
bool write_lock_free_from_outside(const std::string& path) {
  return brevaki::testing::lock_seen_from_outside(path) == F_UNLCK;
}

TEST_F(WriteOutput, RewritesInPlaceThroughTheLockedFileAndKeepsTheLock) {
  const std::string link = dir / "link.ini";
  std::filesystem::create_symlink("a.ini", link);
  // The second round names the locked file by another path, so comparing names would not be enough
  // to find that both are the same file.
  for (const std::string& output : {path, link}) {
    SCOPED_TRACE(output);
    brevaki.locked_file = std::make_unique<LockedFile>(path, Mode::set, LockedFile::Create::no);
    brevaki.inplace = true;
    brevaki.output = output;
    write("[server]\ntimeout = 30\n");
    // Asked first: reading the file here would close a descriptor of it and end the lock.
    EXPECT_FALSE(write_lock_free_from_outside(path));
    // Ends the lock on purpose, after which reading the file can no longer disturb it.
    brevaki.locked_file.reset();
    EXPECT_EQ(read_file(path), "[server]\ntimeout = 30\n");
    EXPECT_EQ(status_of(path).st_ino, before.st_ino);
    EXPECT_TRUE(write_lock_free_from_outside(path));
    // Puts the old text back so that the write through the link has something to change.
    write_file(path, old_text);
  }
}

TEST_F(WriteOutput, ReplacesTheTargetOfASymbolicLinkAndKeepsTheLink) {
  const std::string link = dir / "link.ini";
  std::filesystem::create_symlink("a.ini", link);
  brevaki.output = link;
  write("[server]\ntimeout = 30\n");
  // is_symlink looks at the link itself. A rename onto the link's own name would have turned it
  // into a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_file(path), "[server]\ntimeout = 30\n");
}

TEST_F(WriteOutput, WritesToStandardOutputChangedOrNot) {
  brevaki.output = "-";
  for (const std::string& text : {std::string(old_text), std::string("[server]\ntimeout = 30\n")}) {
    ::testing::internal::CaptureStdout();
    write(text);
    // The text may still sit in the sink's buffer, and has to come out before the capture ends.
    standard_output().flush();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), text);
    expect_untouched();
  }
}

// Another file named by --output ends up holding the result, also where the config file needs no
// change: it is made where missing and written where it holds something else, and a second run
// changes nothing.
TEST_F(WriteOutput, BringsAnotherOutputFileToTheResult) {
  brevaki.verbose = true;
  for (const bool inplace : {false, true}) {
    SCOPED_TRACE(inplace ? "in place" : "replaced");
    brevaki.inplace = inplace;
    // Each mode gets a name of its own, so both begin with a missing file.
    const std::string other = dir / (inplace ? "other_in_place.ini" : "other.ini");
    brevaki.output = other;
    const std::string changed =
        "changed: '--set' " + RunState::quote_val(path) + " server timeout 30\n";
    EXPECT_EQ(write(old_text), changed);
    EXPECT_EQ(read_file(other), old_text);
    // The expected line is built from the other one: "un" before "changed: " gives "unchanged: ".
    EXPECT_EQ(write(old_text), "un" + changed);
    write_file(other, "stale\n");
    // The text equals the one read from a.ini, yet the report must say changed: for another output
    // file its present contents decide.
    EXPECT_EQ(write(old_text), changed);
    EXPECT_EQ(read_file(other), old_text);
    expect_untouched();
  }
}

TEST_F(WriteOutput, ReportsChangedOrUnchangedWithTheLastOperation) {
  brevaki.verbose = true;
  // The operation from SetUp still names the full path, so the 'app.ini' expected below can only
  // come from this field.
  brevaki.config_file = "app.ini";
  EXPECT_EQ(write(old_text), "unchanged: '--set' 'app.ini' server timeout 30\n");
  EXPECT_EQ(write("[server]\ntimeout = 30\n"), "changed: '--set' 'app.ini' server timeout 30\n");

  brevaki.set_operation(operation({"--set", "app.ini", "DEFAULT", "motd", "hello\nworld"}));
  EXPECT_EQ(write("x"), "changed: '--set' 'app.ini' DEFAULT motd 'hello\\nworld'\n");
  // Compared with the text as read: the output is the config file.
  brevaki.set_operation(operation({"--set", path, "s", "k", ""}));
  // By now a.ini holds the "x" of the write before, so a comparison with the disk would say
  // changed.
  EXPECT_EQ(write(old_text), "unchanged: '--set' " + RunState::quote_val(path) + " s k\n");
  brevaki.set_operation(operation({"--del", "app.ini", "s"}));
  EXPECT_EQ(write("y"), "changed: '--del' 'app.ini' s\n");
}

TEST_F(WriteOutput, MakesNoReportWhenTheWriteFails) {
  brevaki.verbose = true;
  brevaki.output = dir / "none/a.ini";
  ::testing::internal::CaptureStderr();
  // Called directly, because the fixture's write would leave the capture of standard error open
  // when write_output throws.
  EXPECT_THROW(brevaki.write_output(TextPieces("changed")), std::system_error);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace brevaki::write_output_test
