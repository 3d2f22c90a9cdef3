#include "input/locked_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "ini/failures.hpp"
#include "ini/large_buffer.hpp"
#include "state/process.hpp"

namespace brevaki {

namespace {

constexpr mode_t creation_mode = 0666;

// Closes the descriptor and marks it absent. A failing close is not reported: nothing was written
// through these descriptors, and the lock ends with the close either way.
void close_fd(int& fd) {
  if (fd < 0) return;
  std::ignore = ::close(fd);
  fd = -1;
}

// Thrown for an edit of anything but a regular file, and for a socket, which cannot be read at all.
struct NotRegularFile {};

bool is_edit(Mode mode) { return mode != Mode::get; }

// What an open accepts: an edit takes nothing but a regular file.
enum class Accept { any_file, regular_file };

Accept accept_for(Mode mode) { return is_edit(mode) ? Accept::regular_file : Accept::any_file; }

// Only a run that writes locks others out: a --check run reads, as --get does.
Lock lock_for(Mode mode, LockedFile::Writes writes) {
  return is_edit(mode) && writes == LockedFile::Writes::yes ? Lock::exclusive : Lock::shared;
}

// An edit never waits in open(): a FIFO without a reader or a device waiting for a carrier is
// refused anyway. --get opens a FIFO as a reader would and waits for its writer. A run that does
// not write opens for reading only: a file opened for writing tells whoever watches it (an inotify
// watch, a systemd path unit) that it changed when it is closed.
int open_flags(Mode mode, LockedFile::Create create, LockedFile::Writes writes) {
  if (!is_edit(mode)) return O_RDONLY | O_CLOEXEC | O_NOCTTY;
  if (writes == LockedFile::Writes::no) return O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (create == LockedFile::Create::yes && mode != Mode::del) flags |= O_CREAT;
  return flags;
}

[[noreturn]] void close_and_throw(int fd, int err, const std::string& file_name) {
  std::ignore = ::close(fd);
  throw std::system_error(err, std::generic_category(), file_name);
}

// Returns the open descriptor and what it refers to. Throws std::system_error; a directory is
// refused with EISDIR also where the read-only open succeeds, so that every mode reports it alike.
// Throws NotRegularFile for a socket, and for an edit of anything but a regular file.
int open_checked(const std::string& file_name, int flags, Accept accept, struct stat& status) {
  const int fd = ::open(file_name.c_str(), flags, creation_mode);
  if (fd < 0) {
    const int err = errno;
    // open() refuses a socket with ENXIO, whose "No such device or address" would mislead.
    struct stat named {};
    if (err == ENXIO && ::stat(file_name.c_str(), &named) == 0 && S_ISSOCK(named.st_mode)) {
      throw NotRegularFile{};
    }
    throw std::system_error(err, std::generic_category(), file_name);
  }
  if (::fstat(fd, &status) != 0) close_and_throw(fd, errno, file_name);
  if (S_ISDIR(status.st_mode)) close_and_throw(fd, EISDIR, file_name);
  if (!S_ISREG(status.st_mode) && accept == Accept::regular_file) {
    std::ignore = ::close(fd);
    throw NotRegularFile{};
  }
  if ((flags & O_NONBLOCK) != 0) {
    const int status_flags = ::fcntl(fd, F_GETFL);
    if (status_flags < 0 || ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
      close_and_throw(fd, errno, file_name);
    }
  }
  return fd;
}

// The path that a chain of symbolic links ends in; the path itself where it is no link. A link to a
// missing file names where that file is to be made.
std::string end_of_links(const std::string& path) {
  std::filesystem::path at = path;
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code failure;
    if (!std::filesystem::is_symlink(at, failure)) break;
    const std::filesystem::path target = std::filesystem::read_symlink(at, failure);
    if (failure) break;
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return at.string();
}

// Opens as open_checked does, creating the file only where it is missing (never through O_CREAT on
// a file that is there), and notes the path of the file when this call made it: at the end of the
// links, so that a failed run can remove it again. Where the exclusive creation fails because the
// name exists after all (another run made it), the ordinary open takes it as it is.
int open_or_create(const std::string& file_name, int flags, Accept accept, struct stat& status,
                   std::optional<std::string>& created) {
  created.reset();
  if ((flags & O_CREAT) == 0) return open_checked(file_name, flags, accept, status);
  try {
    return open_checked(file_name, flags & ~O_CREAT, accept, status);
  } catch (const std::system_error& failure) {
    if (failure.code().value() != ENOENT) throw;
  }
  const std::string create_at = end_of_links(file_name);
  try {
    const int fd = open_checked(create_at, flags | O_EXCL, accept, status);
    created = create_at;
    return fd;
  } catch (const std::system_error& failure) {
    if (failure.code().value() != EEXIST) {
      throw std::system_error(failure.code(), file_name);  // the name the user gave
    }
  }
  return open_checked(file_name, flags, accept, status);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The directory in which a missing file is made: that of the path its symbolic links lead to.
std::filesystem::path creation_directory(const std::string& file_name) {
  std::filesystem::path directory = std::filesystem::path(end_of_links(file_name)).parent_path();
  return directory.empty() ? std::filesystem::path(".") : directory;
}

// Fails as opening the file for writing would: no write permission, a read-only file system, an
// immutable file, or an append-only one, which access() does not refuse but an open for writing
// does. Throws std::system_error naming the file.
void require_writable(const std::string& file_name) {
  if (::faccessat(AT_FDCWD, file_name.c_str(), W_OK, AT_EACCESS) != 0) throw_errno(file_name);
  if (append_only(file_name)) throw std::system_error(EPERM, std::generic_category(), file_name);
}

// Fails as creating the missing file would: a missing directory, or one the process may not
// write. Throws std::system_error naming the file as given.
void require_creatable(const std::string& file_name) {
  const std::filesystem::path directory = creation_directory(file_name);
  if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    throw_errno(file_name);
  }
}

// The one line that reports a file the run cannot open as it needs to.
std::string open_failure_message(const std::string& file_name, Mode mode,
                                 const std::error_code& code) {
  if (code.value() == EPERM && is_edit(mode) && immutable_or_append_only(file_name)) {
    return file_name + ": cannot edit the file because it is immutable or append-only (" +
           code.message() + ")";
  }
  return file_name + ": " + code.message();
}

// Whether an open for writing failed for want of the right to write, where reading may work.
bool refuses_writing(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// Whether the run goes on with the empty text when the file cannot be opened for this reason:
// --del has nothing to delete from a missing file, and a run that does not write finds no file
// where the writing run would create one.
bool goes_on_without_file(Mode mode, LockedFile::Writes writes, int err) {
  if (mode == Mode::del) return err == ENOENT || err == ENOTDIR;
  return writes == LockedFile::Writes::no && is_edit(mode) && err == ENOENT;
}

// The attributes that chattr sets (immutable, append-only) on the file or directory, as statx
// reports them; none where it cannot tell. Read without opening the file: closing a descriptor of
// the locked file would end the lock.
std::uint64_t inode_attributes(const std::string& path) {
  struct statx status {};
  if (::statx(AT_FDCWD, path.c_str(), 0, 0, &status) != 0) return 0;
  return status.stx_attributes & status.stx_attributes_mask;
}

// A missing file is made with its text at write-back, not empty now, in an append-only directory:
// a file made there and not wanted after all, by a run that fails, could never be removed.
bool made_at_write_back(const std::string& file_name) {
  return append_only(creation_directory(file_name));
}

}  // namespace

FileLock::FileLock(Lock lock_kind) : kind(lock_kind) {}

void FileLock::lock() {
  struct flock range {};
  range.l_type = kind == Lock::exclusive ? F_WRLCK : F_RDLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 0;  // to the end of the file, however far it grows
  while (::fcntl(descriptor, F_SETLKW, &range) != 0) {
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
    std::ignore = ::fcntl(descriptor, F_SETLK, &range);
  }
  locked = false;
}

LockedFile::LockedFile(std::string file_name, Mode mode, Create create, Writes writes)
    : FileLock(lock_for(mode, writes)), filename(std::move(file_name)), _mode(mode) {
  // A constructor that throws runs no destructor: what the open made is undone here.
  try {
    open_for(mode, create, writes);
  } catch (const std::system_error& failure) {
    abandon();
    throw Fatal(open_failure_message(filename, mode, failure.code()));
  } catch (const NotRegularFile&) {
    abandon();
    throw Fatal(filename + (is_edit(mode) ? ": not a regular file, so it cannot be edited"
                                          : ": a socket cannot be read"));
  } catch (...) {
    abandon();
    throw;
  }
}

LockedFile::~LockedFile() { abandon(); }

void LockedFile::abandon() {
  remove_if_created_and_unused();
  release();
}

void LockedFile::open_for(Mode mode, Create create, Writes writes) {
  int flags = open_flags(mode, create, writes);
  if ((flags & O_CREAT) != 0 && made_at_write_back(filename)) {
    flags &= ~O_CREAT;
    writes = Writes::no;  // goes on without the file, as a run that does not write it
  }
  try {
    open_and_lock(flags);
  } catch (const std::system_error& failure) {
    if (writes == Writes::yes && is_edit(mode) && refuses_writing(failure.code().value())) {
      // Read, compared and left alone, a file needs no write access; the refusal waits for a
      // run that would change it. A file that cannot be read either fails as it did.
      // A descriptor open for reading takes a read lock only, which still keeps writers out.
      kind = Lock::shared;
      try {
        open_and_lock(open_flags(mode, create, Writes::no));
      } catch (const std::system_error&) {
        throw failure;
      }
      write_refused = open_failure_message(filename, mode, failure.code());
      return;
    }
    if (create == Create::no || !goes_on_without_file(mode, writes, failure.code().value())) throw;
    if (writes == Writes::no && mode != Mode::del) require_creatable(filename);
    // The run goes on with an empty text, and holds no lock on a file that has gone.
    release();
    _missing = true;
    return;
  }
  if (writes == Writes::no && is_edit(mode)) {
    try {
      require_writable(filename);
    } catch (const std::system_error& failure) {
      write_refused = open_failure_message(filename, mode, failure.code());
    }
  }
}

void LockedFile::open_and_lock(int flags) {
  for (;;) {
    struct stat locked_status {};
    descriptor = open_or_create(filename, flags, accept_for(_mode), locked_status, _created);
    // A FIFO or a device read by --get: the text is gone once read, so there is nothing to look
    // at again, and opening a FIFO again would wait for another writer.
    if (!S_ISREG(locked_status.st_mode)) return;
    lock();
    // Look at the path again once the lock is granted: a writer that replaced the file by rename
    // while we waited has left us locking the old inode. An in-place writer must look as well, or
    // it would rewrite a file that is no longer at the path while another run holds the lock on
    // the one that is.
    struct stat named_status {};
    int candidate = open_checked(filename, flags | O_NONBLOCK, accept_for(_mode), named_status);
    if (same_file(locked_status, named_status)) {
      // Kept open until the release: closing any descriptor of the file would end our lock.
      path_descriptor = candidate;
      return;
    }
    close_fd(candidate);
    release();
  }
}

int LockedFile::locked_descriptor_for(const std::string& path) const {
  if (descriptor < 0 || !locked) return -1;
  struct stat named {};
  struct stat held {};
  if (::stat(path.c_str(), &named) != 0 || ::fstat(descriptor, &held) != 0) return -1;
  return same_file(named, held) ? descriptor : -1;
}

// A regular file goes straight into a string one byte longer than its size, so that the first
// read() takes it whole and the second finds the end, instead of through a buffer into a string
// that copies a large text as it grows.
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
  return descriptor < 0 ? std::string() : read_to_end(descriptor, filename);
}

void LockedFile::remove_if_created_and_unused() const {
  if (!_created || _kept || descriptor < 0 || !locked) return;
  struct stat held {};
  struct stat named {};
  if (::fstat(descriptor, &held) != 0 || ::stat(_created->c_str(), &named) != 0) return;
  if (same_file(held, named) && held.st_size == 0) std::ignore = ::unlink(_created->c_str());
}

bool immutable_or_append_only(const std::string& path) {
  return (inode_attributes(path) & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
}

bool append_only(const std::string& path) {
  return (inode_attributes(path) & STATX_ATTR_APPEND) != 0;
}

void LockedFile::release() {
  unlock();
  close_fd(descriptor);
  close_fd(path_descriptor);
}

}  // namespace brevaki
