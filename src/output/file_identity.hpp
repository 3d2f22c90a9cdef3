#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "ini/failures.hpp"

namespace brevaki {

// One extended attribute: a name such as "user.origin", "security.selinux" or
// "system.posix_acl_access" (the ACL entries), and its value as raw bytes.
struct ExtendedAttribute {
  std::string name;
  std::string value;
  bool operator==(const ExtendedAttribute&) const = default;
};

// What the host hangs on a file besides its bytes: owner, group, permission bits, and every
// extended attribute the process can read (ACL entries and the SELinux label among them). A file
// that replaces another must carry exactly the same, or services lose access to their
// configuration, or others gain it.
struct FileIdentity {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t permissions = 0;                     // the low twelve bits of st_mode
  std::vector<ExtendedAttribute> attributes;  // sorted by name

  // The identity of the open file. Throws std::system_error naming `path`.
  static FileIdentity of(int fd, const std::string& path);
  // The identity of the file the path names, following symbolic links. Throws std::system_error.
  static FileIdentity of(const std::string& path);

  bool operator==(const FileIdentity&) const = default;
};

// What an in-place rewrite would do for a file that cannot be replaced: `if_writable` where the
// process may write the file itself, else it fails too.
ReplaceRefused::InPlace in_place_for(const std::string& path, ReplaceRefused::InPlace if_writable);

// For a run that only checks what it would do: throws ReplaceRefused where a new file made by this
// process could not be given the identity's owner and group, as give_identity would.
void require_owner_and_group_can_be_given(const FileIdentity& identity, const std::string& path);

// Gives the open file exactly the identity: the owner and group first (a change of owner clears
// the set-user-ID bit and file capabilities), then the attributes, dropping those it inherited
// that the identity lacks (a directory's default ACL), then the permission bits, which a new ACL
// changes. Reads the result back, so that nothing a file system or the kernel dropped silently
// goes unnoticed. Throws ReplaceRefused naming `path` and what cannot be kept, or
// std::system_error.
void give_identity(int fd, const FileIdentity& identity, const std::string& path);

}  // namespace brevaki
