#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/process.hpp"

namespace brevaki {

enum class Lock { shared, exclusive };

// Reads the descriptor from where it stands to its end. Throws std::system_error naming `name`.
std::string read_to_end(int fd, const std::string& name);

// An advisory whole-file record lock held through one descriptor.
class FileLock {
 public:
  explicit FileLock(Lock kind = Lock::shared);
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  virtual ~FileLock() = default;

  // Waits until the lock is granted, also across interrupted waits. Throws std::system_error.
  void lock();
  void unlock();

  int fp = -1;  // the descriptor the lock applies to; -1 when absent
  bool locked = false;
  const Lock exclusive;
};

// The configuration file, opened with the access the run needs and locked from before the first read
// until the process exits, so that the text read, the edits and the text written are under one lock.
class LockedFile : public FileLock {
 public:
  enum class Write { replace, in_place };
  enum class Create { no, yes };

  // Opens and locks, or ends the process with the OS error's message and status 1.
  LockedFile(std::string file_name, std::string_view operation, Write write, Create create);
  ~LockedFile() override;

  // Every byte of the file, or the empty text when the file was allowed to be missing. Throws
  // std::system_error naming the file.
  [[nodiscard]] std::string read_all() const;

  // Gives up the lock and closes both descriptors; a second call does nothing.
  void release();

  const std::string filename;
  int fp_cmp = -1;  // replace mode: a second descriptor on the locked file, never read

 private:
  // Opens with the flags and locks; in replace mode until the path names the locked file. Throws
  // std::system_error.
  void _open_and_lock(int flags, Write write);

  ExitAction _release_at_exit;
};

}  // namespace brevaki
