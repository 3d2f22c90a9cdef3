#pragma once

#include <functional>
#include <string>
#include <string_view>

// Process-level services: messages, the state of the standard streams, and what runs at exit.
namespace brevaki {

// Writes a non-empty message and a newline to standard error; an empty message writes nothing.
void error(std::string_view message);

// True when the descriptor is not open (fstat fails with EBADF).
bool file_is_closed(int fd);

// Throws std::system_error for the current errno, with `what` (a path, or the call that failed) as
// its text.
[[noreturn]] void throw_errno(const std::string& what);

// Writes the message and ends the process with status 1.
[[noreturn]] void fail(std::string_view message);

// Ends the process with the status. Exit actions run; local destructors do not.
[[noreturn]] void exit_with(int status);

// Something that must happen at every exit of the process: runs once, at exit or when this object
// is destroyed, whichever comes first. Actions run in the reverse order of their creation.
class ExitAction {
 public:
  explicit ExitAction(std::function<void()> action);
  ExitAction(const ExitAction&) = delete;
  ExitAction& operator=(const ExitAction&) = delete;
  ~ExitAction();

  // Runs the action now if it has not run yet.
  void run();

 private:
  std::function<void()> _action;
};

}  // namespace brevaki
