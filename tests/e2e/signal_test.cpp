#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>

#include "support/temp_dir.hpp"

namespace brevaki::testing::signal_test {
namespace {

struct Interrupted {
  int status = -1;
  std::string err;
};

// Starts `brevaki --get -` with standard input a pipe that never delivers, waits until the program
// is blocked reading it, interrupts it and collects what it said.
Interrupted interrupt_while_reading_standard_input() {
  std::array<int, 2> in{};
  std::array<int, 2> err{};
  if (::pipe(in.data()) != 0 || ::pipe(err.data()) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::close(in[1]);
    ::close(err[0]);
    char name[] = "brevaki";
    char get[] = "--get";
    char dash[] = "-";
    std::array<char*, 4> argv{name, get, dash, nullptr};
    ::execv(BREVAKI_BINARY, argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(err[1]);
  // The program has installed its handlers once it sits in read(2) on the pipe.
  const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
  for (int i = 0; i < 500; ++i) {
    if (read_file(wchan).find("pipe_read") != std::string::npos) break;
    ::usleep(10000);
  }
  ::kill(pid, SIGINT);
  Interrupted result;
  std::array<char, 4096> buffer{};
  for (ssize_t n; (n = ::read(err[0], buffer.data(), buffer.size())) > 0;) {
    result.err.append(buffer.data(), static_cast<std::size_t>(n));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  ::close(in[1]);
  ::close(err[0]);
  return result;
}

TEST(Interrupt, AwayFromATerminalIsReportedAndEndsTheRun) {
  const Interrupted result = interrupt_while_reading_standard_input();
  EXPECT_EQ(result.status, 128 + SIGINT);
  EXPECT_EQ(result.err, "brevaki: interrupted\n");
}

}  // namespace
}  // namespace brevaki::testing::signal_test
