/*
 * Reads what a file carries besides its bytes into one comparable value, and puts such a value on
 * another open file. Reading by descriptor and by path share one routine and differ only in the
 * system calls they pick. Giving an identity relies on that same reading: the file is read before
 * the first change, again after the owner is settled, and once more at the end to compare the
 * result with what was wanted. A file that cannot be read raises std::system_error; an identity
 * that cannot be given raises ReplaceRefused.
 */
#include "output/file_identity.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "ini/failures.hpp"
#include "state/process.hpp"

namespace brevaki {

namespace {

// A file system without extended attributes has none to keep.
bool no_attribute_support(int err) { return err == ENOTSUP || err == ENOSYS; }

// A file read through its open descriptor, or through its path where the process may not open it
// (a target it may replace but not read). The path calls follow symbolic links, as stat does.
struct AttributeSource {
  int fd;  // -1: use the path
  // Held by reference, so a source must not outlive the string it was made from.
  const std::string& path;

  [[nodiscard]] ssize_t list(char* names, std::size_t size) const {
    return fd >= 0 ? ::flistxattr(fd, names, size) : ::listxattr(path.c_str(), names, size);
  }
  [[nodiscard]] ssize_t get(const std::string& name, char* value, std::size_t size) const {
    return fd >= 0 ? ::fgetxattr(fd, name.c_str(), value, size)
                   : ::getxattr(path.c_str(), name.c_str(), value, size);
  }
};

// The names of the file's extended attributes that this process may see, unsorted. Throws
// std::system_error.
std::vector<std::string> attribute_names(const AttributeSource& file) {
  const std::string& path = file.path;
  std::string list;
  for (;;) {
    // A size of zero only asks how many bytes the list needs; the second call fetches them.
    const ssize_t size = file.list(nullptr, 0);
    if (size < 0 && no_attribute_support(errno)) return {};
    if (size < 0) throw_errno(path);
    list.resize(static_cast<std::size_t>(size));
    const ssize_t got = file.list(list.data(), list.size());
    if (got >= 0) {
      // The list may have shrunk between the two calls, so it is cut to the bytes received.
      list.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) throw_errno(path);  // ERANGE: the list grew in between; ask again
  }
  std::vector<std::string> names;
  // Each name ends in a zero byte: "user.a\0user.b\0" has them at 6 and 13, which gives two names
  // and stops at 14. The min turns a search that finds none into the list's end.
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t end = std::min(list.find('\0', start), list.size());
    if (end > start) names.emplace_back(list, start, end - start);
    start = end + 1;
  }
  return names;
}

// The attribute's value; false when it went away since it was listed. Throws std::system_error.
bool read_attribute(const AttributeSource& file, const std::string& name, std::string& value) {
  const std::string& path = file.path;
  for (;;) {
    const ssize_t size = file.get(name, nullptr, 0);
    if (size < 0 && errno == ENODATA) return false;
    if (size < 0) throw_errno(path);
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = file.get(name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno == ENODATA) return false;
    // ERANGE means the value grew after its size was asked, so the loop asks again.
    if (errno != ERANGE) throw_errno(path);
  }
}

// Pads to four digits, so that 0644 gives "0644" and a set-user-ID 04755 gives "4755".
std::string octal(mode_t permissions) {
  std::array<char, 8> digits{};
  std::snprintf(digits.data(), digits.size(), "%04o", static_cast<unsigned>(permissions));
  return digits.data();
}

// The pointer leads into the identity's own vector: it is valid only while that vector lives
// unchanged. Null means the identity has no such attribute.
const ExtendedAttribute* find_attribute(const FileIdentity& identity, std::string_view name) {
  for (const ExtendedAttribute& attribute : identity.attributes) {
    if (attribute.name == name) return &attribute;
  }
  return nullptr;
}

// Takes the error number by value, so the access check made here cannot overwrite it. Zero stands
// for a mismatch found without a failed call.
[[noreturn]] void refuse(const std::string& path, const std::string& why, int err) {
  throw ReplaceRefused(path, why, err, in_place_for(path, ReplaceRefused::InPlace::keeps_it));
}

std::string owner_and_group(const FileIdentity& identity) {
  return std::to_string(identity.owner) + ":" + std::to_string(identity.group);
}

// Names the first thing the file lacks or has beyond the identity; the empty text when they agree.
std::string first_difference(const FileIdentity& wanted, const FileIdentity& got) {
  if (wanted.owner != got.owner || wanted.group != got.group) {
    return "owner and group " + owner_and_group(wanted);
  }
  for (const ExtendedAttribute& attribute : wanted.attributes) {
    const ExtendedAttribute* has = find_attribute(got, attribute.name);
    if (has == nullptr || has->value != attribute.value) {
      return "extended attribute " + attribute.name;
    }
  }
  // The loop above cannot see an attribute that only the file has; this one looks the other way.
  for (const ExtendedAttribute& attribute : got.attributes) {
    if (find_attribute(wanted, attribute.name) == nullptr) {
      return "lack of the extended attribute " + attribute.name;
    }
  }
  if (wanted.permissions != got.permissions) return "permission bits " + octal(wanted.permissions);
  return "";
}

FileIdentity identity_of(const AttributeSource& file) {
  struct stat status {};
  if ((file.fd >= 0 ? ::fstat(file.fd, &status) : ::stat(file.path.c_str(), &status)) != 0) {
    throw_errno(file.path);
  }
  // The mask drops the file type: a regular file's 0100644 becomes 0644.
  FileIdentity identity{.owner = status.st_uid,
                        .group = status.st_gid,
                        .permissions = status.st_mode & 07777,
                        .attributes = {}};
  // An attribute removed between the listing and the read is left out, not treated as an error.
  for (std::string& name : attribute_names(file)) {
    std::string value;
    if (read_attribute(file, name, value)) {
      identity.attributes.push_back({std::move(name), std::move(value)});
    }
  }
  // The system promises no order for the names, while operator== compares the vectors element by
  // element.
  std::sort(identity.attributes.begin(), identity.attributes.end(),
            [](const ExtendedAttribute& a, const ExtendedAttribute& b) { return a.name < b.name; });
  return identity;
}

}  // namespace

// AT_EACCESS tests the effective user and group, which a real write would use, instead of the real
// ones. Whatever makes the check fail, a missing file included, yields fails_too.
ReplaceRefused::InPlace in_place_for(const std::string& path, ReplaceRefused::InPlace if_writable) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0
             ? if_writable
             : ReplaceRefused::InPlace::fails_too;
}

// The descriptor is borrowed and stays open; with a valid one, the path serves only to name the
// file in errors.
FileIdentity FileIdentity::of(int fd, const std::string& path) { return identity_of({fd, path}); }

FileIdentity FileIdentity::of(const std::string& path) { return identity_of({-1, path}); }

void require_owner_and_group_can_be_given(const FileIdentity& identity, const std::string& path) {
  if (::geteuid() == 0) return;  // root gives files away
  // Checked on its own because getgroups need not include the effective group.
  bool member = identity.group == ::getegid();
  // Asks for the count alone. A failure gives -1, which leaves the list empty and only the
  // effective group to go by.
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
  if (count > 0 && ::getgroups(count, groups.data()) >= 0) {
    member = member || std::find(groups.begin(), groups.end(), identity.group) != groups.end();
  }
  // With user 1000 in groups 1000 and 27, a file of 1000:27 passes, while 0:27 is refused for its
  // owner and 1000:5 for its group.
  if (identity.owner != ::geteuid() || !member) {
    refuse(path, "without losing its owner and group " + owner_and_group(identity), EPERM);
  }
}

void give_identity(int fd, const FileIdentity& identity, const std::string& path) {
  const FileIdentity current = FileIdentity::of(fd, path);
  if ((current.owner != identity.owner || current.group != identity.group) &&
      ::fchown(fd, identity.owner, identity.group) != 0) {
    refuse(path, "without losing its owner and group " + owner_and_group(identity), errno);
  }
  // Listed again: the change of owner may have taken some away.
  const FileIdentity owned = FileIdentity::of(fd, path);
  for (const ExtendedAttribute& inherited : owned.attributes) {
    if (find_attribute(identity, inherited.name) != nullptr) continue;
    // ENODATA means the attribute is already gone, which is the aim.
    if (::fremovexattr(fd, inherited.name.c_str()) != 0 && errno != ENODATA) {
      refuse(path, "without adding the extended attribute " + inherited.name, errno);
    }
  }
  for (const ExtendedAttribute& attribute : identity.attributes) {
    const ExtendedAttribute* has = find_attribute(owned, attribute.name);
    // Setting some attributes takes a privilege, so one that already matches is left alone and
    // cannot cause a refusal.
    if (has != nullptr && has->value == attribute.value) continue;
    // The flags of 0 let the call create the attribute or replace its value, whichever applies.
    if (::fsetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(),
                    0) != 0) {
      refuse(path, "without losing its extended attribute " + attribute.name, errno);
    }
  }
  if (::fchmod(fd, identity.permissions) != 0) {
    refuse(path, "without losing its permission bits " + octal(identity.permissions), errno);
  }
  // Every call may have succeeded and the result still differ, hence the error number 0.
  const std::string difference = first_difference(identity, FileIdentity::of(fd, path));
  if (!difference.empty()) refuse(path, "without changing its " + difference, 0);
}

}  // namespace brevaki
