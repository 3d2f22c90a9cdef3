#include "support/run_brevaki.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace brevaki::testing {

namespace {

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read = fds[0];
    write = fds[1];
  }
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Feeds standard input and drains both outputs together, so that neither side can block the other.
void pump(int& in, const std::string& input, int& out, std::string& out_text, int& err,
          std::string& err_text) {
  std::size_t written = 0;
  if (in >= 0 && input.empty()) close_fd(in);
  while (in >= 0 || out >= 0 || err >= 0) {
    std::array<pollfd, 3> fds{{{in, POLLOUT, 0}, {out, POLLIN, 0}, {err, POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    if (in >= 0 && fds[0].revents != 0) {
      const ssize_t n = ::write(in, input.data() + written, input.size() - written);
      if (n < 0) {
        close_fd(in);  // the program stopped reading
      } else {
        written += static_cast<std::size_t>(n);
        if (written == input.size()) close_fd(in);
      }
    }
    for (auto [fd, text, index] : {std::tuple{&out, &out_text, 1}, {&err, &err_text, 2}}) {
      if (*fd < 0 || fds[static_cast<std::size_t>(index)].revents == 0) continue;
      std::array<char, 65536> buffer{};
      const ssize_t n = ::read(*fd, buffer.data(), buffer.size());
      if (n <= 0) {
        close_fd(*fd);
      } else {
        text->append(buffer.data(), static_cast<std::size_t>(n));
      }
    }
  }
}

#if defined(BREVAKI_PROGRAM_SANITIZED)
// Under the sanitizers, the leak check at the end of a run scans every global of the program, the
// runtime's own 6 MB among them, and doubles what a run costs. The first run of every test looks
// for leaks; the test's later runs, mostly the same operations over other inputs or a second run of
// the first, are watched by everything else and skip that scan.
bool checks_leaks() {
  static const ::testing::TestInfo* last_test = nullptr;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test != nullptr && test == last_test) return false;
  last_test = test;
  return true;
}
#endif

// The environment of a run: the test's own, but for the leak check that a sanitized run may skip.
std::vector<std::string> run_environment() {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    environment.emplace_back(*variable);
  }
#if defined(BREVAKI_PROGRAM_SANITIZED)
  if (!checks_leaks()) {
    const auto options = std::find_if(environment.begin(), environment.end(),
                                      [](const auto& v) { return v.starts_with("ASAN_OPTIONS="); });
    // A later option overrides an earlier one of the same name.
    if (options == environment.end()) {
      environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    } else {
      *options += ":detect_leaks=0";
    }
  }
#endif
  return environment;
}

// The words of BREVAKI_TEST_WRAPPER, split at blanks.
std::vector<std::string> wrapper_words() {
  std::vector<std::string> words;
  const char* wrapper = std::getenv("BREVAKI_TEST_WRAPPER");
  std::istringstream text(wrapper != nullptr ? wrapper : "");
  for (std::string word; text >> word;) words.push_back(word);
  return words;
}

}  // namespace

RunResult run_brevaki(const std::filesystem::path& dir, const std::vector<std::string>& args,
                      const RunOptions& options) {
  Pipe in;
  Pipe out;
  Pipe err;
  std::vector<std::string> words = options.prefix;
  const std::vector<std::string> wrapper = wrapper_words();
  words.insert(words.end(), wrapper.begin(), wrapper.end());
  // Through a command the program goes by its path; alone it is exec'd as "brevaki".
  words.push_back(words.empty() ? "brevaki" : options.program);
  const std::string executable = words.size() == 1 ? options.program : words.front();
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = run_environment();
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  // The test process may ignore SIGPIPE; the child must start with the default like any program.
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (!options.input_path.empty()) {
      const int fd = ::open(options.input_path.c_str(), O_RDONLY | O_NONBLOCK);
      if (fd < 0) ::_exit(125);
      ::fcntl(fd, F_SETFL, 0);
      ::dup2(fd, STDIN_FILENO);
    } else if (options.in == Stream::open) {
      ::dup2(in.read, STDIN_FILENO);
    } else {
      ::close(STDIN_FILENO);
    }
    if (options.out == Stream::open) {
      ::dup2(out.write, STDOUT_FILENO);
    } else {
      ::close(STDOUT_FILENO);
    }
    ::dup2(err.write, STDERR_FILENO);
    // execvpe: a prefix command is found on PATH.
    ::execvpe(executable.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);
  if (options.in == Stream::closed) close_fd(in.write);
  if (options.out == Stream::closed) close_fd(out.read);

  RunResult result;
  // A write to a program that has exited must not kill the test.
  ::signal(SIGPIPE, SIG_IGN);
  pump(in.write, options.input, out.read, result.out, err.read, result.err);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string shell(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed");
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    out.append(buffer.data(), n);
  }
  const int result = ::pclose(pipe);
  if (status != nullptr) *status = result;
  return out;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void check_case(const Case& c) {
  TempDir dir;
  write_files(dir.path(), c.before);
  const RunResult result =
      run_brevaki(dir.path(), c.args, {.input = c.input, .in = c.in, .out = c.stdout_state});
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  const Files after = read_files(dir.path());
  EXPECT_EQ(after, c.after.value_or(c.before));
  if (c.runs == Runs::once) return;
  SCOPED_TRACE("the same run a second time");
  const RunResult again =
      run_brevaki(dir.path(), c.args, {.input = c.input, .in = c.in, .out = c.stdout_state});
  EXPECT_EQ(again.status, c.status);
  EXPECT_EQ(read_files(dir.path()), after);
}

}  // namespace brevaki::testing
