#pragma once

#include <optional>
#include <string>

#include "state/options.hpp"

namespace brevaki {

// The backup that --backup=CONTROL asks for of `path`: none for `none`; for `existing`, numbered
// where the file has numbered backups already, else simple. Throws std::system_error.
std::optional<BackupRequest> backup_request(const std::string& path, BackupControl control,
                                            const std::string& simple_suffix);

// The old state of a file that the run writes, kept beside it under GNU's backup names. A backup
// is complete before it gets a name, and owns that name only once the run has written the file:
// until claim() a simple backup that would replace an older one waits under a temporary name;
// claim() swaps the two, so that a run that fails after it can put the older one back; and a
// backup dropped without commit() is removed again, so that a failing run leaves none.
class Backup {
 public:
  // Links a complete file under the backup name of `path`: the open file `descriptor` where one
  // is given, else the file at `path` itself, whose inode then lives on under the new name with
  // every byte and attribute it had. Throws std::system_error naming the backup.
  Backup(const std::string& path, const BackupRequest& request, std::optional<int> descriptor);
  Backup(const Backup&) = delete;
  Backup& operator=(const Backup&) = delete;
  Backup(Backup&& other) noexcept;
  Backup& operator=(Backup&&) = delete;
  ~Backup();

  // Gives the backup its name, setting an older backup of that name aside until commit(). Called
  // before the file changes, so that a name that cannot be taken (an immutable older backup, one
  // of another user's in a sticky directory) fails the run while the file is as it was. Throws
  // std::system_error naming the backup; the backup then goes with this object.
  void claim();

  // Claims the name where that is still to do, and removes the older backup set aside. Throws
  // std::system_error naming the backup.
  void commit();

  [[nodiscard]] const std::string& name() const { return _name; }

 private:
  std::string _name;  // the backup name
  std::string _held;  // where the backup is now: its name, a temporary one, or empty once moved
  // Where the older backup waits once claim() swapped it out, until commit() removes it or the
  // destructor swaps it back; empty when there is none.
  std::string _set_aside;
  bool _committed = false;
};

// The name that a backup of `path` made now would get: "PATH" and the suffix, or "PATH.~N~" with
// the next free N. Throws std::system_error.
std::string backup_name(const std::string& path, const BackupRequest& request);

// For a run that only checks what it would do: throws as making the backup of `path` would where
// that shows without making it: a directory under the simple name, or an older backup there that
// may not be replaced. Throws std::system_error naming the backup.
void require_backup_possible(const std::string& path, const BackupRequest& request);

}  // namespace brevaki
