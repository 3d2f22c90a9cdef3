#include "output/backup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

#include "input/locked_file.hpp"
#include "output/write_output.hpp"
#include "state/process.hpp"

namespace brevaki {

namespace {

// Links the open file, or the file at `path` where there is no descriptor, under `name`. Returns
// false when the name is taken. Throws std::system_error naming `name`.
bool link_as(const std::string& path, std::optional<int> descriptor, const std::string& name) {
  if (!descriptor) {
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), 0) == 0) return true;
    if (errno == EEXIST) return false;
    throw_errno(name);
  }
  return link_descriptor(*descriptor, name, name);
}

// A backup number as its decimal digits, without leading zeros: cp counts on past the largest
// machine number, and so does this, where a fixed-size number would wrap to 0.
bool number_below(std::string_view a, std::string_view b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::string number_after(std::string digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return digits;
    }
    digits[i] = '0';
  }
  return "1" + digits;
}

// The highest N of the "NAME.~N~" files beside the file, leading zeros aside; nothing where there
// is none. Throws std::system_error.
std::optional<std::string> highest_backup_number(const std::string& path) {
  const std::string directory = directory_of(path);
  const std::string prefix = path.substr(path.rfind('/') + 1) + ".~";
  std::optional<std::string> highest;
  std::error_code failure;
  for (std::filesystem::directory_iterator entry(directory, failure), end; !failure && entry != end;
       entry.increment(failure)) {
    const std::string name = entry->path().filename().string();
    if (name.size() < prefix.size() + 2 || !name.starts_with(prefix) || !name.ends_with('~')) {
      continue;
    }
    const std::string_view digits =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 1);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const std::string_view number =
        digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    if (!highest || number_below(*highest, number)) highest = std::string(number);
  }
  if (failure) throw std::system_error(failure, directory);
  return highest;
}

std::string next_backup_number(const std::string& path) {
  return number_after(highest_backup_number(path).value_or(""));
}

std::string simple_backup_name(const std::string& path, const BackupRequest& request) {
  return path + request.simple_suffix;
}

std::string numbered_backup_name(const std::string& path, const std::string& number) {
  return path + ".~" + number + "~";
}

// A directory under the backup name would make the rename that replaces an older backup fail
// once the file is written; it is refused before anything is.
void refuse_directory(const std::string& name) {
  struct stat status {};
  if (::lstat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    throw std::system_error(EISDIR, std::generic_category(), name);
  }
}

// Whether the sticky bit of the directory (as on /tmp) keeps this process from replacing the entry
// `name`, whose status is `entry`: only its owner, the directory's owner and root may.
bool sticky_directory_forbids(const std::string& name, const struct stat& entry) {
  struct stat directory {};
  if (::stat(directory_of(name).c_str(), &directory) != 0) return false;
  const uid_t user = ::geteuid();
  return (directory.st_mode & S_ISVTX) != 0 && user != 0 && entry.st_uid != user &&
         directory.st_uid != user;
}

}  // namespace

std::optional<BackupRequest> backup_request(const std::string& path, BackupControl control,
                                            const std::string& simple_suffix) {
  switch (control) {
    case BackupControl::none:
      return std::nullopt;
    case BackupControl::simple:
      return BackupRequest{BackupNaming::simple, simple_suffix};
    case BackupControl::numbered:
      return BackupRequest{BackupNaming::numbered, simple_suffix};
    case BackupControl::existing:
      return BackupRequest{
          highest_backup_number(path) ? BackupNaming::numbered : BackupNaming::simple,
          simple_suffix};
  }
  return std::nullopt;
}

std::string backup_name(const std::string& path, const BackupRequest& request) {
  switch (request.naming) {
    case BackupNaming::simple:
      return simple_backup_name(path, request);
    case BackupNaming::numbered:
      return numbered_backup_name(path, next_backup_number(path));
  }
  return {};
}

void require_backup_possible(const std::string& path, const BackupRequest& request) {
  if (request.naming == BackupNaming::numbered) return;  // a new name replaces nothing
  const std::string name = simple_backup_name(path, request);
  struct stat older {};
  if (::lstat(name.c_str(), &older) != 0) return;
  refuse_directory(name);
  if ((S_ISREG(older.st_mode) && immutable_or_append_only(name)) ||
      sticky_directory_forbids(name, older)) {
    throw std::system_error(EPERM, std::generic_category(), name);
  }
}

Backup::Backup(const std::string& path, const BackupRequest& request,
               std::optional<int> descriptor) {
  switch (request.naming) {
    case BackupNaming::numbered:
      // Another run may take the number first: the link never replaces, so the next one is tried.
      for (std::string number = next_backup_number(path);; number = number_after(number)) {
        _name = numbered_backup_name(path, number);
        if (link_as(path, descriptor, _name)) break;
      }
      _held = _name;
      return;
    case BackupNaming::simple:
      _name = simple_backup_name(path, request);
      if (link_as(path, descriptor, _name)) {
        _held = _name;
        return;
      }
      refuse_directory(_name);
      // The older backup stays until the file is written.
      do {
        _held = _name + "." + unique_part() + ".tmp";
      } while (!link_as(path, descriptor, _held));
      return;
  }
}

Backup::Backup(Backup&& other) noexcept
    : _name(std::move(other._name)),
      _held(std::exchange(other._held, {})),
      _set_aside(std::exchange(other._set_aside, {})),
      _committed(other._committed) {}

Backup::~Backup() {
  if (_committed || _held.empty()) return;
  // The run's own failure is the one reported: what cannot be undone here stays as it is.
  if (!_set_aside.empty()) {
    if (::renameat2(AT_FDCWD, _set_aside.c_str(), AT_FDCWD, _name.c_str(), RENAME_EXCHANGE) != 0) {
      return;  // the older backup keeps its temporary name rather than be lost
    }
    _held = _set_aside;
  }
  std::ignore = ::unlink(_held.c_str());
}

void Backup::claim() {
  if (_held == _name) return;
  // Swapped, not renamed: the older backup lives on under the temporary name, and goes back if
  // the run fails before commit().
  if (::renameat2(AT_FDCWD, _held.c_str(), AT_FDCWD, _name.c_str(), RENAME_EXCHANGE) == 0) {
    _set_aside = std::exchange(_held, _name);
    return;
  }
  // A file system that cannot swap two names, or an older backup that has gone meanwhile: the
  // older backup, if any, is replaced now.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOENT) throw_errno(_name);
  if (::rename(_held.c_str(), _name.c_str()) != 0) throw_errno(_name);
  _held = _name;
}

void Backup::commit() {
  claim();
  _committed = true;  // the file is written: the backup stays whatever happens now
  if (_set_aside.empty()) return;
  const std::string older = std::exchange(_set_aside, {});
  if (::unlink(older.c_str()) != 0 && errno != ENOENT) throw_errno(older);
}

}  // namespace brevaki
