#include "output/backup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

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

// One more than the highest N of the "NAME.~N~" files beside the file; 1 where there is none.
// Throws std::system_error.
unsigned long long next_backup_number(const std::string& path) {
  const std::string directory = directory_of(path);
  const std::string prefix = path.substr(path.rfind('/') + 1) + ".~";
  unsigned long long highest = 0;
  std::error_code failure;
  for (std::filesystem::directory_iterator entry(directory, failure), end; !failure && entry != end;
       entry.increment(failure)) {
    const std::string name = entry->path().filename().string();
    if (name.size() < prefix.size() + 2 || !name.starts_with(prefix) || !name.ends_with('~')) {
      continue;
    }
    const char* const first = name.data() + prefix.size();
    const char* const last = name.data() + name.size() - 1;
    unsigned long long number = 0;
    const auto [stop, error] = std::from_chars(first, last, number);
    if (error == std::errc{} && stop == last && number > highest) highest = number;
  }
  if (failure) throw std::system_error(failure, directory);
  return highest + 1;
}

std::string simple_backup_name(const std::string& path) { return path + "~"; }

std::string numbered_backup_name(const std::string& path, unsigned long long number) {
  return path + ".~" + std::to_string(number) + "~";
}

// A directory under the backup name would make the rename that replaces an older backup fail
// once the file is written; it is refused before anything is.
void refuse_directory(const std::string& name) {
  struct stat status {};
  if (::lstat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    throw std::system_error(EISDIR, std::generic_category(), name);
  }
}

}  // namespace

std::string backup_name(const std::string& path, BackupControl control) {
  switch (control) {
    case BackupControl::simple:
      return simple_backup_name(path);
    case BackupControl::numbered:
      return numbered_backup_name(path, next_backup_number(path));
  }
  return {};
}

Backup::Backup(const std::string& path, BackupControl control, std::optional<int> descriptor) {
  switch (control) {
    case BackupControl::numbered:
      // Another run may take the number first: the link never replaces, so the next one is tried.
      for (unsigned long long number = next_backup_number(path);; ++number) {
        _name = numbered_backup_name(path, number);
        if (link_as(path, descriptor, _name)) break;
      }
      _held = _name;
      return;
    case BackupControl::simple:
      _name = simple_backup_name(path);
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
      _committed(other._committed) {}

Backup::~Backup() {
  if (!_committed && !_held.empty()) {
    std::ignore = ::unlink(_held.c_str());  // the run's own failure is the one reported
  }
}

void Backup::commit() {
  if (_held != _name && ::rename(_held.c_str(), _name.c_str()) != 0) {
    throw_errno(_name);  // the destructor removes what the rename left
  }
  _committed = true;
}

}  // namespace brevaki
