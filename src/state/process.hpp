#pragma once

#include <string>
#include <string_view>

// Process-level services: messages and the state of the standard streams.
namespace brevaki {

// Writes a non-empty message and a newline to standard error; an empty message writes nothing.
void error(std::string_view message);

// True when the descriptor is not open (fstat fails with EBADF).
bool file_is_closed(int fd);

// Throws std::system_error for the current errno, with `what` (a path, or the call that failed) as
// its text.
[[noreturn]] void throw_errno(const std::string& what);

}  // namespace brevaki
