#include "state/process.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

namespace brevaki {

namespace {

std::vector<ExitAction*>& pending_actions() {
  static std::vector<ExitAction*> actions;
  return actions;
}

void run_pending_actions() {
  auto& actions = pending_actions();
  while (!actions.empty()) actions.back()->run();
}

}  // namespace

void throw_errno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void error(std::string_view message) {
  if (message.empty()) return;
  std::string line(message);
  line += '\n';
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report to
    done += static_cast<std::size_t>(n);
  }
}

bool file_is_closed(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) != 0 && errno == EBADF;
}

void fail(std::string_view message) {
  error(message);
  exit_with(1);
}

void exit_with(int status) { std::exit(status); }

ExitAction::ExitAction(std::function<void()> action) : _action(std::move(action)) {
  // The list must outlive the handler that walks it: objects constructed before an atexit
  // registration are destroyed after that handler has run.
  static const bool registered = [] {
    pending_actions();
    return std::atexit(run_pending_actions) == 0;
  }();
  std::ignore = registered;
  pending_actions().push_back(this);
}

ExitAction::~ExitAction() { run(); }

void ExitAction::run() {
  auto& actions = pending_actions();
  const auto it = std::find(actions.begin(), actions.end(), this);
  if (it == actions.end()) return;
  actions.erase(it);
  // The action may exit or throw; it is off the list first so that it never runs twice.
  std::function<void()> action = std::move(_action);
  action();
}

}  // namespace brevaki
