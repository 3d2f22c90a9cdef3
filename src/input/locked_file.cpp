#include "input/locked_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <tuple>

#include "cli/process.hpp"
#include "ini/large_buffer.hpp"

namespace brevaki {

namespace {

constexpr mode_t creation_mode = 0666;

[[noreturn]] void throw_errno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Closes the descriptor and marks it absent. A failing close is not reported: nothing was written
// through these descriptors, and the lock ends with the close either way.
void close_fd(int& fd) {
  if (fd < 0) return;
  std::ignore = ::close(fd);
  fd = -1;
}

int open_flags(std::string_view operation, LockedFile::Create create) {
  if (operation == "--get") return O_RDONLY | O_CLOEXEC;
  int flags = O_RDWR | O_CLOEXEC;
  if (create == LockedFile::Create::yes && operation != "--del") flags |= O_CREAT;
  return flags;
}

// Returns the open descriptor. Throws std::system_error; a directory is refused with EISDIR also
// where the read-only open succeeds, so that every mode reports it alike.
int open_regular(const std::string& file_name, int flags) {
  const int fd = ::open(file_name.c_str(), flags, creation_mode);
  if (fd < 0) throw_errno(file_name);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    std::ignore = ::close(fd);
    throw std::system_error(err, std::generic_category(), file_name);
  }
  if (S_ISDIR(st.st_mode)) {
    std::ignore = ::close(fd);
    throw std::system_error(EISDIR, std::generic_category(), file_name);
  }
  return fd;
}

// True when both descriptors refer to one file. Throws std::system_error.
bool same_file(int a, int b, const std::string& file_name) {
  struct stat sa {};
  struct stat sb {};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) throw_errno(file_name);
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

FileLock::FileLock(Lock kind) : exclusive(kind) {}

void FileLock::lock() {
  struct flock range {};
  range.l_type = exclusive == Lock::exclusive ? F_WRLCK : F_RDLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 0;  // to the end of the file, however far it grows
  while (::fcntl(fp, F_SETLKW, &range) != 0) {
    if (errno != EINTR) throw_errno("lock");
  }
  locked = true;
}

void FileLock::unlock() {
  if (locked) {
    struct flock range {};
    range.l_type = F_UNLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;
    // A refused unlock is not reported: closing the descriptor, which follows, ends the lock.
    std::ignore = ::fcntl(fp, F_SETLK, &range);
  }
  locked = false;
}

LockedFile::LockedFile(std::string file_name, std::string_view operation, Write write,
                       Create create)
    : FileLock(operation == "--get" ? Lock::shared : Lock::exclusive),
      filename(std::move(file_name)),
      _release_at_exit([this] { release(); }) {
  try {
    _open_and_lock(open_flags(operation, create), write);
  } catch (const std::system_error& failure) {
    const int err = failure.code().value();
    if (create == Create::yes && operation == "--del" && (err == ENOENT || err == ENOTDIR)) {
      // Nothing to delete from: the run goes on with an empty text, and holds no lock on a file
      // that has gone.
      release();
      return;
    }
    error(filename + ": " + failure.code().message());
    exit_with(1);
  }
}

LockedFile::~LockedFile() = default;

void LockedFile::_open_and_lock(int flags, Write write) {
  fp = open_regular(filename, flags);
  if (write == Write::in_place) {
    // The file keeps its identity through an in-place rewrite, so the lock stays on the right one.
    lock();
    return;
  }
  for (;;) {
    lock();
    // Look at the path again once the lock is granted: a writer that replaced the file by rename
    // while we waited has left us locking the old inode.
    int candidate = open_regular(filename, flags);
    bool same = false;
    try {
      same = same_file(fp, candidate, filename);
    } catch (...) {
      close_fd(candidate);
      throw;
    }
    if (same) {
      // Kept open until the release: closing any descriptor of the file would end our lock.
      fp_cmp = candidate;
      return;
    }
    close_fd(fp);
    fp = candidate;
  }
}

// A regular file goes straight into a string one byte longer than its size, so that the first read()
// takes it whole and the second finds the end, instead of through a buffer into a string that copies
// a large text as it grows.
std::string read_to_end(int fd, const std::string& name) {
  struct stat status {};
  const bool sized = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  std::string bytes;
  reserve_large(bytes, sized ? static_cast<std::size_t>(status.st_size) + 1 : 65536);
  bytes.resize(bytes.capacity());
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) {
      reserve_large(bytes, 2 * size);
      bytes.resize(bytes.capacity());
    }
    const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), name);
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  bytes.resize(size);
  return bytes;
}

std::string LockedFile::read_all() const {
  return fp < 0 ? std::string() : read_to_end(fp, filename);
}

void LockedFile::release() {
  unlock();
  close_fd(fp);
  close_fd(fp_cmp);
}

}  // namespace brevaki
