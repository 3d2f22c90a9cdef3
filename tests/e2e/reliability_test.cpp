// What no run may ever do to a file, whatever happens to it: a run killed at any moment, a full
// disk, a user without the rights, and files that are not INI text at all. Parts that need root
// (mounting a file system, running as a second user) skip themselves, with the reason, without it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_brevaki.hpp"
#include "support/temp_dir.hpp"

namespace brevaki::testing::reliability_test {
namespace {

// Large enough that a run takes a tenth of a second or more, most of it reading and writing, so that
// the kills land all over it.
constexpr std::size_t big_file_size = 20 * 1024 * 1024;

std::string big_ini(std::size_t size) {
  std::string text;
  text.reserve(size + 1024);
  for (int section = 0; text.size() < size; ++section) {
    text += "[section" + std::to_string(section) + "]\n";
    for (int key = 0; key < 20; ++key) {
      text += "key" + std::to_string(key) + " = value " + std::to_string(key) + " of section " +
              std::to_string(section) + "\n";
    }
    text += "\n";
  }
  return text;
}

// True while the process holds the file that will take the config file's place: an unnamed one
// ("DIR/#inode (deleted)" in /proc), or a named "a.ini.XXXXXX.tmp" where the file system has no
// unnamed files.
bool writing_new_file(pid_t pid, const std::filesystem::path& dir) {
  std::error_code failure;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, failure)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), failure).string();
    if (target.starts_with((dir / "#").string()) || target.ends_with(".tmp")) return true;
  }
  return false;
}

// The files beside the config file.
std::vector<std::string> leftovers_in(const std::filesystem::path& dir) {
  std::vector<std::string> names = entries(dir);
  std::erase(names, "a.ini");
  return names;
}

// Whether the file system gives unnamed files, in which the new text is written, so that a kill
// before its last two system calls leaves nothing behind.
bool unnamed_files_supported(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::size_t count_lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

pid_t start(const std::filesystem::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "brevaki");
  std::vector<char*> argv;
  for (std::string& word : args) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (::chdir(dir.c_str()) != 0 || null_fd < 0) ::_exit(126);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    ::execv(BREVAKI_BINARY, argv.data());
    ::_exit(127);
  }
  return pid;
}

// True once the process has ended; it stays a zombie, so that its pid cannot be reused before the
// kill.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A --set of a large file killed with SIGKILL, at moments spread over the whole run and, every
// other time, while the new text is being written: the file is always exactly the old or the new
// text, and nothing is left beside it. The new text is written into a file without a name, which
// gets one only for the rename, two system calls at the end; a file system without unnamed files
// leaves a named temporary file ("a.ini.XXXXXX.tmp") to a killed run, which is never opened again
// and does not disturb a later run.
TEST(CrashSafety, AKilledSetLeavesTheOldOrTheNewTextAndNothingBesideIt) {
#if defined(BREVAKI_PROGRAM_SANITIZED)
  GTEST_SKIP() << "a run killed with SIGKILL tells the sanitizers nothing: the debug build's "
                  "program shows what this test can";
#endif
  constexpr int kills = 20;
  TempDir dir;
  const std::filesystem::path real_dir = std::filesystem::canonical(dir.path());
  const std::string path = dir / "a.ini";
  const std::string text_a = big_ini(big_file_size);
  write_file(path, text_a);

  // The two texts the file may hold: each run sets the value that the file does not have.
  const auto set_the_other = [](bool holds_a) {
    return std::vector<std::string>{"--set", "a.ini", "section7", "key3",
                                    holds_a ? "b" : "value 3 of section 7"};
  };
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run_brevaki(dir.path(), {"--set", "a.ini", "section7", "key3", "b"}).status, 0);
  const auto full_run = std::chrono::steady_clock::now() - started;
  const std::string text_b = read_file(path);
  ASSERT_FALSE(text_a == text_b);

  std::uint32_t random = 12345;
  const auto next_random = [&random] {
    random = random * 1103515245U + 12345U;
    return random >> 8U;
  };
  int old_text = 0;
  int new_text = 0;
  int killed_while_writing = 0;
  std::size_t left_behind = 0;
  for (int kill = 0; kill < kills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    const std::string before = read_file(path);
    const bool holds_a = before == text_a;
    ASSERT_TRUE(holds_a || before == text_b);
    const std::size_t leftovers_before = leftovers_in(dir.path()).size();
    const pid_t pid = start(dir.path(), set_the_other(holds_a));
    if (kill % 2 == 0) {
      // Aimed at the write: as soon as the process holds the new file, the text is being written.
      while (!writing_new_file(pid, real_dir) && !has_ended(pid)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (writing_new_file(pid, real_dir)) ++killed_while_writing;
    } else {
      // Up to a little longer than a whole run, so that some runs get to the end.
      const auto delay = full_run * static_cast<double>(next_random() % 1250) / 1000.0;
      std::this_thread::sleep_for(delay);
    }
    ::kill(pid, SIGKILL);
    wait_for(pid);
    left_behind += leftovers_in(dir.path()).size() - leftovers_before;

    const std::string after = read_file(path);
    if (after == before) {
      ++old_text;
    } else {
      ++new_text;
      // Compared as a whole, never diffed: a diff of two large texts would take the test's time.
      EXPECT_TRUE(after == (holds_a ? text_b : text_a)) << "neither the old nor the new text";
    }
  }
  std::cerr << "kills: " << kills << ", old text kept " << old_text << " times, new text "
            << new_text << " times, killed while writing " << killed_while_writing
            << " times, files left beside the config file " << left_behind << "\n";
  EXPECT_GT(killed_while_writing, 0);
  if (unnamed_files_supported(dir.path())) {
    EXPECT_EQ(leftovers_in(dir.path()), std::vector<std::string>{});
  }

  // A later run is not disturbed by whatever the killed ones left.
  const std::vector<std::string> leftovers = entries(dir.path());
  const std::string before = read_file(path);
  const RunResult later = run_brevaki(dir.path(), set_the_other(before == text_a));
  EXPECT_EQ(later.status, 0) << later.err;
  EXPECT_TRUE(read_file(path) == (before == text_a ? text_b : text_a));
  EXPECT_EQ(entries(dir.path()), leftovers);
}

// A small file system mounted for the test, removed again when it ends.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::filesystem::path& at, const std::string& size) : _at(at) {
    std::filesystem::create_directory(at);
    _mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    _error = errno;
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  ~SmallFileSystem() {
    if (_mounted) ::umount2(_at.c_str(), MNT_DETACH);
  }

  [[nodiscard]] bool mounted() const { return _mounted; }
  [[nodiscard]] std::string why_not() const { return std::strerror(_error); }

 private:
  std::filesystem::path _at;
  bool _mounted = false;
  int _error = 0;
};

// Fills the file system to the last byte.
void fill_up(const std::filesystem::path& filler) {
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

// A replacement needs room for a second copy of the file: without it the run fails with one line,
// removes its temporary file and leaves the original byte for byte.
TEST(FullDisk, AReplacementThatCannotBeWrittenLeavesTheOriginal) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  TempDir dir;
  SmallFileSystem small(dir / "small", "256k");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.why_not();
  const std::filesystem::path mount = std::filesystem::canonical(dir / "small");
  const std::string text = big_ini(150 * 1024);
  write_file(mount / "a.ini", text);

  const RunResult result = run_brevaki(mount, {"--set", "a.ini", "section1", "key1", "changed"});

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, (mount / "a.ini").string() + ": No space left on device\n");
  EXPECT_EQ(read_file(mount / "a.ini"), text);
  EXPECT_EQ(entries(mount), std::vector<std::string>{"a.ini"});
}

// In place, room for the whole new text is reserved before the first byte changes: a text that
// needs more room than is left fails with one line and leaves the file as it was, and a text that
// fits in the file's own room is written even on a full disk.
TEST(FullDisk, InPlaceFailsBeforeTouchingTheFileOrFitsInItsOwnRoom) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  TempDir dir;
  SmallFileSystem small(dir / "small", "256k");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.why_not();
  const std::filesystem::path mount = dir / "small";
  const std::string text = big_ini(64 * 1024);
  write_file(mount / "a.ini", text);
  fill_up(mount / "filler");

  const RunResult grows = run_brevaki(
      mount, {"--inplace", "--set", "a.ini", "section1", "new", std::string(64 * 1024, 'x')});
  EXPECT_EQ(grows.status, 1);
  EXPECT_EQ(grows.err, "a.ini: No space left on device\n");
  EXPECT_EQ(read_file(mount / "a.ini"), text);

  const RunResult shrinks = run_brevaki(mount, {"--inplace", "--del", "a.ini", "section1"});
  EXPECT_EQ(shrinks.status, 0) << shrinks.err;
  const std::string expected =
      run_brevaki(dir.path(), {"--del", "-", "section1", "--output=-"}, {.input = text}).out;
  EXPECT_EQ(read_file(mount / "a.ini"), expected);
  EXPECT_EQ(entries(mount), (std::vector<std::string>{"a.ini", "filler"}));
}

constexpr uid_t nobody = 65534;

// The run as an unprivileged user: setpriv gives up root's identity and its supplementary groups.
RunOptions as_nobody() {
  return {.prefix = {"setpriv", "--reuid=" + std::to_string(nobody),
                     "--regid=" + std::to_string(nobody), "--clear-groups"}};
}

bool setpriv_available() {
  return std::filesystem::exists("/usr/bin/setpriv") || std::filesystem::exists("/bin/setpriv");
}

TEST(Permissions, AnUnprivilegedUserGetsOneLineAndChangesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as a second user needs root";
  if (!setpriv_available()) GTEST_SKIP() << "setpriv is not installed";
  TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  const std::filesystem::path real_dir = std::filesystem::canonical(dir.path());
  const std::string text = "[s]\nk = v\n";

  struct Row {
    std::string name;
    mode_t file_mode;
    std::vector<std::string> args;
    int status;
    std::string err;
    std::string after;
  };
  for (const Row& row : std::vector<Row>{
           // The directory is root's: a replacement cannot put a new file there...
           {"replace_in_a_directory_not_writable",
            0666,
            {"--set", "a.ini", "s", "k", "w"},
            1,
            (real_dir / "a.ini").string() +
                ": cannot replace the file because no new file can be made in its directory "
                "(Permission denied); --inplace edits the file itself\n",
            text},
           // ...while an in-place rewrite needs only the file.
           {"in_place_in_a_directory_not_writable",
            0666,
            {"--inplace", "--set", "a.ini", "s", "k", "w"},
            0,
            "",
            "[s]\nk = w\n"},
           {"get_of_a_file_not_readable",
            0600,
            {"--get", "a.ini", "s", "k"},
            1,
            "a.ini: Permission denied\n",
            text},
           {"set_of_a_file_not_writable",
            0644,
            {"--set", "a.ini", "s", "k", "w"},
            1,
            "a.ini: Permission denied\n",
            text},
           {"in_place_set_of_a_file_not_writable",
            0644,
            {"--inplace", "--set", "a.ini", "s", "k", "w"},
            1,
            "a.ini: Permission denied\n",
            text},
           {"del_of_a_file_not_readable",
            0600,
            {"--del", "a.ini", "s"},
            1,
            "a.ini: Permission denied\n",
            text},
       }) {
    SCOPED_TRACE(row.name);
    write_file(dir / "a.ini", text);
    ASSERT_EQ(::chmod((dir / "a.ini").c_str(), row.file_mode), 0);
    const RunResult result = run_brevaki(dir.path(), row.args, as_nobody());
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(read_file(dir / "a.ini"), row.after);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.ini"});
  }
}

// Files that are not INI text, as the configuration file and as the merge input: every run ends
// with status 0 or 1 and at most one line on standard error, and one that fails leaves the file
// as it was. None may hang: a test that hangs here is a failure.
struct Hostile {
  std::string name;
  std::string text;
};

std::vector<Hostile> hostile_texts() {
  std::string nul_bytes = "[s]\nk = a";
  nul_bytes += '\0';
  nul_bytes += "b\n";
  nul_bytes += '\0';
  nul_bytes += "\n[t\0]\n";
  std::string many_sections;
  for (int i = 0; i < 200'000; ++i) many_sections += "[s" + std::to_string(i) + "]\n";
  return {
      {"invalid_utf8", "[s]\nk = \xFF\xFE\n"},
      {"nul_bytes", nul_bytes},
      {"line_of_20_mb", "[s]\nk = " + std::string(20 * 1024 * 1024, 'x') + "\n"},
      {"200000_sections", many_sections},
      {"open_bracket", "[\n"},
      {"empty_brackets", "[]\n"},
      {"binary_executable", read_file(BREVAKI_BINARY)},
  };
}

const std::vector<std::vector<std::string>> config_operations = {
    {"--get", "a.ini", "s", "k"},
    {"--set", "a.ini", "s", "k", "v"},
    {"--del", "a.ini", "s", "k"},
    {"--merge", "a.ini"},
};

void expect_well_behaved(const RunResult& result) {
  EXPECT_TRUE(result.status == 0 || result.status == 1) << "status " << result.status;
  EXPECT_LE(count_lines(result.err), 1U) << result.err;
}

TEST(Hostile, AConfigFileThatIsNotIniTextEndsCleanly) {
  for (const Hostile& file : hostile_texts()) {
    for (const std::vector<std::string>& args : config_operations) {
      SCOPED_TRACE(file.name + " " + args.front());
      TempDir dir;
      write_file(dir / "a.ini", file.text);
      const RunResult result = run_brevaki(dir.path(), args, {.input = "[s]\nm = 1\n"});
      expect_well_behaved(result);
      if (result.status != 0) {
        EXPECT_TRUE(read_file(dir / "a.ini") == file.text) << "a failed run changed the file";
      }
    }
  }
}

TEST(Hostile, AMergeInputThatIsNotIniTextEndsCleanly) {
  const std::string config = "[s]\nk = v\n";
  for (const Hostile& file : hostile_texts()) {
    SCOPED_TRACE(file.name);
    TempDir dir;
    write_file(dir / "a.ini", config);
    const RunResult result = run_brevaki(dir.path(), {"--merge", "a.ini"}, {.input = file.text});
    expect_well_behaved(result);
    if (result.status != 0) {
      EXPECT_EQ(read_file(dir / "a.ini"), config);
    }
  }
}

// A directory or a FIFO as the configuration file or as the merge input. --get reads a FIFO as
// any reader does, waiting for its writer: here the writer opens it and goes without a word.
TEST(Hostile, ADirectoryOrAFifoEndsCleanly) {
  for (const std::string kind : {"directory", "fifo"}) {
    for (const std::vector<std::string>& args : config_operations) {
      SCOPED_TRACE(kind + " " + args.front());
      TempDir dir;
      if (kind == "directory") {
        std::filesystem::create_directory(dir / "a.ini");
      } else {
        ASSERT_EQ(::mkfifo((dir / "a.ini").c_str(), 0644), 0);
      }
      pid_t writer = -1;
      if (kind == "fifo" && args.front() == "--get") {
        writer = ::fork();
        if (writer == 0) {
          const int fd = ::open((dir / "a.ini").c_str(), O_WRONLY);
          ::_exit(fd >= 0 ? 0 : 1);
        }
      }
      const RunResult result = run_brevaki(dir.path(), args, {.input = "[s]\nm = 1\n"});
      if (writer > 0) wait_for(writer);
      expect_well_behaved(result);
      EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.ini"});
    }
    SCOPED_TRACE(kind + " as the merge input");
    TempDir dir;
    write_file(dir / "a.ini", "[s]\nk = v\n");
    if (kind == "directory") {
      std::filesystem::create_directory(dir / "input");
    } else {
      ASSERT_EQ(::mkfifo((dir / "input").c_str(), 0644), 0);
    }
    const RunResult result =
        run_brevaki(dir.path(), {"--merge", "a.ini"}, {.input_path = dir / "input"});
    expect_well_behaved(result);
    EXPECT_EQ(read_file(dir / "a.ini"), "[s]\nk = v\n");
  }
}

}  // namespace
}  // namespace brevaki::testing::reliability_test
