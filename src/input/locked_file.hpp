#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "state/options.hpp"

namespace brevaki {

enum class Lock { shared, exclusive };

// Reads the descriptor from where it stands to its end. Throws std::system_error naming `name`.
std::string read_to_end(int fd, const std::string& name);

// Whether the file that the path names may not be changed or replaced at all (chattr +i, +a), as
// far as the process can tell.
bool immutable_or_append_only(const std::string& path);

// Whether the path names an append-only file or directory (chattr +a): a directory that takes new
// names but gives up none, so that no file in it can be renamed over or removed.
bool append_only(const std::string& path);

// An advisory whole-file record lock held through one descriptor.
class FileLock {
 public:
  explicit FileLock(Lock lock_kind = Lock::shared);
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  virtual ~FileLock() = default;

  // Waits until the lock is granted, also across interrupted waits. Throws std::system_error.
  void lock();
  void unlock();

  int descriptor = -1;  // the descriptor the lock applies to; -1 when absent
  bool locked = false;
  Lock kind;  // shared where the file could be opened for reading only
};

// The configuration file, opened with the access the run needs and locked from before the first
// read until this object is destroyed, so that the text read, the edits and the text written are
// under one lock. Whatever the write-back mode, the lock ends up on the file that the path names
// once it is granted. A FIFO or a device read by --get is a stream: read once, neither locked nor
// opened again.
class LockedFile : public FileLock {
 public:
  enum class Create { no, yes };
  // Whether the run writes the file, or only works out what it would write (--check): then the
  // file is opened for reading under the shared lock, and a missing file is not created.
  enum class Writes { yes, no };

  // Opens and locks, or throws Fatal with the one-line message. An edit refuses anything
  // but a regular file: there is nothing that a new text could replace. An edit of a file that it
  // may read but not write reads it and notes write_refused; an edit that does not write notes it
  // alike, and fails as the writing run would where the file cannot be created.
  LockedFile(std::string file_name, Mode mode, Create create, Writes writes = Writes::yes);
  // Removes the file that this run created, unless kept, and gives up the lock: on every way out of
  // the run, a failure's unwinding among them.
  ~LockedFile() override;

  // Every byte of the file, or the empty text when the file was allowed to be missing. Throws
  // std::system_error naming the file.
  [[nodiscard]] std::string read_all() const;

  // Gives up the lock and closes both descriptors; a second call does nothing.
  void release();

  // Whether the path named no file when the run began: this run created it, or had nothing to
  // read and went on with the empty text.
  [[nodiscard]] bool was_missing() const { return _created.has_value() || _missing; }

  // Whether the run makes the file: it created it, or found it missing where the file is to be
  // made with its text at write-back (a run that does not write, an append-only directory).
  [[nodiscard]] bool creates() const {
    return _created.has_value() || (_missing && _mode != Mode::del);
  }

  // Marks the run a success. A file that this run created and that is still empty is removed when
  // this object goes unless this was called: a run that fails leaves no new file behind.
  void keep() { _kept = true; }

  // The descriptor through which an in-place rewrite writes, when `path` names the locked file;
  // -1 otherwise.
  [[nodiscard]] int locked_descriptor_for(const std::string& path) const;

  const std::string filename;
  int path_descriptor = -1;  // a second descriptor on the locked file, never read
  // Why the file cannot be written (no write permission, an immutable or append-only file, a
  // read-only file system), where the run went on reading it: a run that changes nothing needs no
  // write access, and one that would change it is refused at write-back with this message.
  std::optional<std::string> write_refused;

 private:
  // Opens and locks as the run needs, or notes the file missing where the run goes on without it.
  // Throws std::system_error, or NotRegularFile for an edit of anything but a regular file.
  void open_for(Mode mode, Create create, Writes writes);
  // Opens with the flags and locks until the path names the locked file. Throws
  // std::system_error, or NotRegularFile for an edit of anything but a regular file.
  void open_and_lock(int flags);
  // Under the lock: removes the file this run created when the run did not succeed and the path
  // still names it, empty.
  void remove_if_created_and_unused() const;
  // What a run that ends without keeping the file leaves: no file of its own making, and no lock.
  void abandon();

  Mode _mode;
  std::optional<std::string> _created;  // the file this run made, which was missing
  bool _missing = false;                // missing, and not made
  bool _kept = false;
};

}  // namespace brevaki
