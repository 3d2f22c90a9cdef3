#pragma once

#include <optional>
#include <string>

#include "state/options.hpp"

namespace brevaki {

// The old state of a file that the run writes, kept beside it under GNU's backup names: "FILE~"
// (BackupControl::simple) or "FILE.~N~" (numbered, N one more than the highest there). A backup
// is complete before it gets a name, and owns that name only once the run has written the file:
// until commit() a simple backup that would replace an older one waits under a temporary name,
// and a backup dropped without commit() is removed again, so that a failing run leaves none.
class Backup {
 public:
  // Links a complete file under the backup name of `path`: the open file `descriptor` where one
  // is given, else the file at `path` itself, whose inode then lives on under the new name with
  // every byte and attribute it had. Throws std::system_error naming the backup.
  Backup(const std::string& path, BackupControl control, std::optional<int> descriptor);
  Backup(const Backup&) = delete;
  Backup& operator=(const Backup&) = delete;
  Backup(Backup&& other) noexcept;
  Backup& operator=(Backup&&) = delete;
  ~Backup();

  // Gives the backup its name, in place of an older backup of that name. Throws
  // std::system_error; the backup then goes with this object.
  void commit();

  [[nodiscard]] const std::string& name() const { return _name; }

 private:
  std::string _name;  // the backup name
  std::string _held;  // where the backup is now: its name, a temporary one, or empty once moved
  bool _committed = false;
};

// The name that a backup of `path` made now would get: "PATH~", or "PATH.~N~" with the next free
// N. Throws std::system_error.
std::string backup_name(const std::string& path, BackupControl control);

}  // namespace brevaki
