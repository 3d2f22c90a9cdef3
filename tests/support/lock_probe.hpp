#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace brevaki::testing {

// What another process finds when it asks for a write lock on the file: F_UNLCK when it could
// take one, otherwise the type of the lock in its way; -1 where it could not ask. Locks never
// conflict within one process, hence the child, which ends without running the test's exit code.
inline int lock_seen_from_outside(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_GETLK, &range) != 0) ::_exit(100);
    ::_exit(range.l_type);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 100) return -1;
  return WEXITSTATUS(status);
}

}  // namespace brevaki::testing
