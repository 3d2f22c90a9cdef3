// Locking end to end: runs of the built program against another process that holds an fcntl lock,
// and against each other. Ordering is shown by handshakes, never by timing: the kernel's lock table
// tells when a run is blocked, and the lock holder changes the file only after that, so the run can
// only see the change if it read the file after the lock was let go.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_brevaki.hpp"
#include "support/temp_dir.hpp"

namespace brevaki::testing::lock_test {
namespace {

std::array<int, 2> make_pipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return fds;
}

std::string drain(int fd) {
  std::string text;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// The program running in the background, so that the test can watch it wait.
class Background {
 public:
  Background(const std::filesystem::path& dir, std::vector<std::string> args) {
    const auto out = make_pipe();
    const auto err = make_pipe();
    args.insert(args.begin(), "brevaki");
    std::vector<char*> argv;
    for (std::string& word : args) argv.push_back(word.data());
    argv.push_back(nullptr);
    _pid = ::fork();
    if (_pid < 0) throw std::runtime_error("fork failed");
    if (_pid == 0) {
      const int null_fd = ::open("/dev/null", O_RDONLY);
      if (::chdir(dir.c_str()) != 0 || null_fd < 0) ::_exit(126);
      ::dup2(null_fd, STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      ::execv(BREVAKI_BINARY, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    _out = out[0];
    _err = err[0];
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  ~Background() {
    if (!_done) wait();
  }

  [[nodiscard]] pid_t pid() const { return _pid; }

  // True once the process has ended; does not wait.
  bool finished() {
    if (!_done && ::waitpid(_pid, &_status, WNOHANG) == _pid) _done = true;
    return _done;
  }

  RunResult wait() {
    RunResult result;
    result.out = drain(_out);
    result.err = drain(_err);
    while (!_done && ::waitpid(_pid, &_status, 0) < 0 && errno == EINTR) {
    }
    _done = true;
    result.status = WIFEXITED(_status) ? WEXITSTATUS(_status) : 128 + WTERMSIG(_status);
    return result;
  }

 private:
  pid_t _pid = -1;
  int _out = -1;
  int _err = -1;
  int _status = 0;
  bool _done = false;
};

// Another process that holds a whole-file fcntl lock from construction until release(), and just
// before letting go runs `before_release` on its descriptor (in that process).
class LockHolder {
 public:
  LockHolder(const std::string& path, short type, std::function<void(int)> before_release = {}) {
    const auto ready = make_pipe();
    const auto go = make_pipe();
    _pid = ::fork();
    if (_pid < 0) throw std::runtime_error("fork failed");
    if (_pid == 0) {
      const int fd = ::open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
      struct flock range {};
      range.l_type = type;
      range.l_whence = SEEK_SET;
      if (fd < 0 || ::fcntl(fd, F_SETLKW, &range) != 0) ::_exit(1);
      char byte = 'L';
      if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(1);
      if (before_release) before_release(fd);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    _go = go[1];
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1) throw std::runtime_error("lock holder failed");
    ::close(ready[0]);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder() { release(); }

  // Lets go of the lock and waits until the holder has ended.
  void release() {
    if (_go < 0) return;
    const char byte = 'G';
    EXPECT_EQ(::write(_go, &byte, 1), 1);
    ::close(_go);
    _go = -1;
    int status = 0;
    while (::waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "lock holder failed";
  }

 private:
  pid_t _pid = -1;
  int _go = -1;
};

// True when the kernel's lock table shows the process blocked on a lock ("->" marks a waiter).
bool waiting_for_lock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream words(line);
    std::string number, arrow, kind, advisory, type, owner;
    words >> number >> arrow >> kind >> advisory >> type >> owner;
    if (arrow == "->" && owner == std::to_string(pid)) return true;
  }
  return false;
}

// True once the run is blocked on a lock; false when it ended without ever blocking.
bool blocks_on_lock(Background& run) {
  // Only a safety net against a hang: a run that neither blocks nor ends within a minute is broken.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < give_up) {
    if (waiting_for_lock(run.pid())) return true;
    if (run.finished()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "the run neither blocked nor ended";
  return false;
}

// Gives the file new content through the holder's own descriptor, keeping its inode.
std::function<void(int)> rewrite_through(const std::string& text) {
  return [text](int fd) {
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
      ::_exit(1);
    }
  };
}

// Puts a new file with the text in the place of the path by rename, as a replacing writer does.
std::function<void(int)> replace_with(const std::string& path, const std::string& text) {
  return [path, text](int) {
    write_file(path + ".new", text);
    if (::rename((path + ".new").c_str(), path.c_str()) != 0) ::_exit(1);
  };
}

ino_t inode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_ino;
}

TEST(Lock, SetWaitsForAWriterAndReadsWhatItLeft) {
  for (const std::string mode : {"replace", "--inplace"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    write_file(dir / "a.ini", "[s]\nk = v\n");
    std::vector<std::string> args{"--set", "a.ini", "s", "k", "w"};
    if (mode == "--inplace") args.insert(args.begin(), mode);
    LockHolder holder(dir / "a.ini", F_WRLCK, rewrite_through("[s]\nk = v\nheld = 1\n"));

    Background run(dir.path(), args);
    EXPECT_TRUE(blocks_on_lock(run));
    holder.release();
    const RunResult result = run.wait();

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(dir / "a.ini"), "[s]\nk = w\nheld = 1\n");
  }
}

TEST(Lock, SetWaitsForAReader) {
  for (const std::string mode : {"replace", "--inplace"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    write_file(dir / "a.ini", "[s]\nk = v\n");
    std::vector<std::string> args{"--set", "a.ini", "s", "k", "w"};
    if (mode == "--inplace") args.insert(args.begin(), mode);
    LockHolder holder(dir / "a.ini", F_RDLCK);

    Background run(dir.path(), args);
    EXPECT_TRUE(blocks_on_lock(run));
    EXPECT_EQ(read_file(dir / "a.ini"), "[s]\nk = v\n");
    holder.release();

    EXPECT_EQ(run.wait().status, 0);
    EXPECT_EQ(read_file(dir / "a.ini"), "[s]\nk = w\n");
  }
}

TEST(Lock, GetProceedsBesideAReader) {
  TempDir dir;
  write_file(dir / "a.ini", "[s]\nk = v\n");
  LockHolder holder(dir / "a.ini", F_RDLCK);

  Background run(dir.path(), {"--get", "a.ini", "s", "k"});
  EXPECT_FALSE(blocks_on_lock(run));
  holder.release();  // lets a wrongly blocked run end, so that the test does too

  const RunResult result = run.wait();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "v\n");
}

TEST(Lock, GetWaitsForAWriter) {
  TempDir dir;
  write_file(dir / "a.ini", "[s]\nk = v\n");
  LockHolder holder(dir / "a.ini", F_WRLCK, rewrite_through("[s]\nk = new\n"));

  Background run(dir.path(), {"--get", "a.ini", "s", "k"});
  EXPECT_TRUE(blocks_on_lock(run));
  holder.release();

  const RunResult result = run.wait();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "new\n");
}

// A --check run reads as --get does: beside a reader, and after a writer, whose text it diffs.
TEST(Lock, CheckProceedsBesideAReaderAndWaitsForAWriter) {
  TempDir dir;
  write_file(dir / "a.ini", "[s]\nk = v\n");
  const std::vector<std::string> args{"--check", "--diff", "--set", "a.ini", "s", "k", "w"};
  {
    LockHolder reader(dir / "a.ini", F_RDLCK);
    Background run(dir.path(), args);
    EXPECT_FALSE(blocks_on_lock(run));
    reader.release();  // lets a wrongly blocked run end, so that the test does too
    EXPECT_EQ(run.wait().status, 0);
  }
  LockHolder writer(dir / "a.ini", F_WRLCK, rewrite_through("[s]\nk = held\n"));
  Background run(dir.path(), args);
  EXPECT_TRUE(blocks_on_lock(run));
  writer.release();

  const RunResult result = run.wait();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "--- a.ini\n+++ a.ini\n@@ -1,2 +1,2 @@\n [s]\n-k = held\n+k = w\n");
  EXPECT_EQ(read_file(dir / "a.ini"), "[s]\nk = held\n");
}

TEST(Lock, AFileRenamedOverThePathWhileWaitingIsTheOneRead) {
  TempDir dir;
  const std::string path = dir / "a.ini";
  write_file(path, "[s]\nk = v\n");
  LockHolder holder(path, F_WRLCK, replace_with(path, "[s]\nk = v\nfrom = new file\n"));

  Background run(dir.path(), {"--set", "a.ini", "s", "k", "w"});
  EXPECT_TRUE(blocks_on_lock(run));
  holder.release();

  const RunResult result = run.wait();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(path), "[s]\nk = w\nfrom = new file\n");
  EXPECT_EQ(read_files(dir.path()), (Files{{"a.ini", "[s]\nk = w\nfrom = new file\n"}}));
}

TEST(Lock, InPlaceKeepsTheInodeAndReplacementChangesIt) {
  TempDir dir;
  const std::string path = dir / "a.ini";
  write_file(path, "[s]\n");
  const ino_t original = inode_of(path);
  ASSERT_EQ(run_brevaki(dir.path(), {"--inplace", "--set", "a.ini", "s", "k", "1"}).status, 0);
  EXPECT_EQ(inode_of(path), original);
  ASSERT_EQ(run_brevaki(dir.path(), {"--set", "a.ini", "s", "k", "2"}).status, 0);
  EXPECT_NE(inode_of(path), original);
  EXPECT_EQ(read_file(path), "[s]\nk = 2\n");
}

// Every run reads, edits and writes under one lock, so none of them overwrites another's change,
// also when replacing and in-place runs meet on one file: an in-place run that locked a file which
// a replacement has since taken off the path would rewrite a file no one reads any more. The file
// is large enough that a write torn by a second writer would show in the untouched lines too.
TEST(Lock, ConcurrentSetsLoseNoUpdate) {
  constexpr int runs = 32;
  std::string filler = "[keep]\n";
  for (int i = 0; i < 2000; ++i) filler += "f" + std::to_string(i) + " = unchanged line\n";
  struct Row {
    std::string name;
    int in_place_every;  // every n-th run with --inplace; 0 for none
  };
  for (const Row& row : std::vector<Row>{{"replace", 0}, {"in_place", 1}, {"mixed", 2}}) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    write_file(dir / "a.ini", filler + "[s]\n");
    std::vector<std::unique_ptr<Background>> started;
    for (int i = 0; i < runs; ++i) {
      std::vector<std::string> args{"--set", "a.ini", "s", "p" + std::to_string(i),
                                    std::to_string(i)};
      if (row.in_place_every > 0 && i % row.in_place_every == 0) {
        args.insert(args.begin(), "--inplace");
      }
      started.push_back(std::make_unique<Background>(dir.path(), args));
    }
    for (const auto& run : started) {
      const RunResult result = run->wait();
      EXPECT_EQ(result.status, 0) << result.err;
    }

    std::string expected = filler + "[s]\n";
    const std::string text = read_file(dir / "a.ini");
    ASSERT_TRUE(text.starts_with(expected)) << "the lines no run touched were damaged";
    std::vector<std::string> added;
    std::istringstream tail(text.substr(expected.size()));
    for (std::string line; std::getline(tail, line);) added.push_back(line);
    std::vector<std::string> wanted;
    for (int i = 0; i < runs; ++i) {
      wanted.push_back("p" + std::to_string(i) + " = " + std::to_string(i));
    }
    std::sort(added.begin(), added.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(added, wanted);
    EXPECT_EQ(read_files(dir.path()).size(), 1U);  // no temporary file left over
  }
}

}  // namespace
}  // namespace brevaki::testing::lock_test
