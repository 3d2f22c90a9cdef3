/*
 * Thin helpers over POSIX calls that take their failure details from errno.
 */
#include "state/process.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace brevaki {

// Reads errno on entry, so the caller must make no call that could change it between the failure
// and this one.
void throw_errno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void error(std::string_view message) {
  if (message.empty()) return;
  std::string line(message);
  line += '\n';
  // Counts bytes already out, so a short write resumes there.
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

}  // namespace brevaki
