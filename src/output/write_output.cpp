#include "output/write_output.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <tuple>
#include <vector>

#include "ini/failures.hpp"
#include "input/locked_file.hpp"
#include "output/backup.hpp"
#include "output/file_identity.hpp"
#include "output/text_pieces.hpp"
#include "output/unified_diff.hpp"
#include "query/shell_quote.hpp"
#include "state/output_sink.hpp"
#include "state/process.hpp"
#include "state/run_state.hpp"

namespace brevaki {

namespace {

// Writes every byte of the pieces at the descriptor's position. Throws std::system_error.
void write_all(int fd, std::span<const std::string_view> pieces, const std::string& path) {
  write_pieces(
      pieces, [fd](const iovec* buffers, int count) { return ::writev(fd, buffers, count); }, path);
}

// Writes every byte of the pieces from the start of the file on. Throws std::system_error.
void write_all_at_start(int fd, std::span<const std::string_view> pieces, const std::string& path) {
  off_t offset = 0;
  write_pieces(
      pieces,
      [fd, &offset](const iovec* buffers, int count) {
        const ssize_t n = ::pwritev(fd, buffers, count, offset);
        if (n > 0) offset += n;
        return n;
      },
      path);
}

std::size_t total_size(std::span<const std::string_view> pieces) {
  std::size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  return size;
}

// Room for the whole text is claimed before the first byte changes, so that a full disk ends the
// run with the file as it was instead of half rewritten. A file system that cannot reserve room
// leaves the write to find out.
void reserve_room(int fd, std::size_t size, const std::string& path) {
  if (size == 0) return;
  while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
    if (errno == EINTR) continue;
    if (errno == EOPNOTSUPP || errno == ENOSYS) return;
    throw_errno(path);
  }
}

// A rename is durable only once the directory that records it is on disk.
void sync_directory(const std::string& path) {
  const std::string directory = directory_of(path);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw_errno(directory);
  if (::fsync(fd) != 0) {
    const int err = errno;
    std::ignore = ::close(fd);  // the first error is reported
    throw std::system_error(err, std::generic_category(), directory);
  }
  if (::close(fd) != 0) throw_errno(directory);
}

// Rewrites the open file with the text and syncs it. A backup gets its name once the room is
// reserved and before the first byte changes: a write that fails from then on may leave the file
// partly rewritten, and the backup keeps the old text. Throws std::system_error.
//
// Most pieces view the text as read, which the run holds in memory of its own: overwriting the
// file leaves the bytes that are still to be written as they were. A text mapped from the file
// itself would change under the pieces as they are written.
void rewrite_descriptor(int fd, std::span<const std::string_view> pieces, const std::string& path,
                        std::optional<Backup> backup = std::nullopt) {
  const std::size_t size = total_size(pieces);
  reserve_room(fd, size, path);
  if (backup) {
    backup->commit();
    sync_directory(backup->name());
  }
  write_all_at_start(fd, pieces, path);
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) throw_errno(path);
  if (::fsync(fd) != 0) throw_errno(path);
}

bool is_number(std::string_view word) {
  return !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
}

// The descriptor N when the path is one of this process's own descriptors by another name
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N), found by following the symbolic links one at a time:
// resolved to the end, /dev/stdout names the file behind standard output, which a replacement
// would take away from whoever redirected it there.
std::optional<int> own_descriptor(const std::string& path) {
  const std::string pid = std::to_string(::getpid());
  std::filesystem::path at = path;
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code failure;
    at = std::filesystem::absolute(at, failure).lexically_normal();
    if (failure) return std::nullopt;
    const std::filesystem::path directory = at.parent_path();
    const std::string name = at.filename().string();
    if (is_number(name) &&
        (directory == "/dev/fd" || directory == "/proc/self/fd" ||
         directory == "/proc/thread-self/fd" || directory == "/proc/" + pid + "/fd")) {
      return std::stoi(name);
    }
    const std::filesystem::path target = std::filesystem::read_symlink(at, failure);
    if (failure) return std::nullopt;
    at = target.is_absolute() ? target : directory / target;
  }
  return std::nullopt;
}

// A FIFO, a device or a socket: something the text is written into, never something to replace.
bool names_a_stream(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool names_a_socket(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A socket cannot be opened, only connected to. Returns the connected descriptor; throws
// std::system_error.
int connect_socket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    throw std::system_error(ENAMETOOLONG, std::generic_category(), path);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw_errno(path);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int err = errno;
    std::ignore = ::close(fd);  // the first error is reported
    throw std::system_error(err, std::generic_category(), path);
  }
  return fd;
}

// Writes the text into a FIFO, a device or a socket as a shell redirection would: /dev/null
// discards it, /dev/stdout prints it. Throws std::system_error.
void write_to_stream(const std::string& path, std::span<const std::string_view> pieces) {
  const int fd = names_a_socket(path) ? connect_socket(path)
                                      : ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw_errno(path);
  try {
    write_all(fd, pieces, path);
  } catch (...) {
    std::ignore = ::close(fd);  // the first error is reported
    throw;
  }
  if (::close(fd) != 0) throw_errno(path);
}

// The new file cannot be made beside the target: a read-only file system, a directory that the
// user may not write or that is immutable, which is how containers often receive a configuration
// file, bind-mounted into a read-only tree. A full disk or a missing directory is reported as it
// is.
[[noreturn]] void throw_creation_failure(const std::string& target, int err) {
  if (err == EROFS || err == EACCES || err == EPERM) {
    throw ReplaceRefused(target, "because no new file can be made in its directory", err,
                         in_place_for(target, ReplaceRefused::InPlace::works));
  }
  throw std::system_error(err, std::generic_category(), target);
}

[[noreturn]] void throw_rename_failure(const std::string& target, int err) {
  if (err == EBUSY) {
    throw ReplaceRefused(target, "because it is a mount point", err,
                         in_place_for(target, ReplaceRefused::InPlace::works));
  }
  if (err == EPERM && immutable_or_append_only(target)) {
    throw ReplaceRefused(target, "because it is immutable or append-only", err,
                         ReplaceRefused::InPlace::fails_too);
  }
  if (err == EPERM && immutable_or_append_only(directory_of(target))) {
    throw ReplaceRefused(target, "because its directory is immutable or append-only", err,
                         in_place_for(target, ReplaceRefused::InPlace::works));
  }
  throw std::system_error(err, std::generic_category(), target);
}

// File systems without unnamed files (O_TMPFILE) answer with one of these.
bool unnamed_files_unsupported(int err) {
  return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOSYS;
}

// Opens a new file, readable and writable by its owner only, in the directory of `beside`: without
// a name where the file system allows, else named `beside` followed by ".XXXXXX.tmp", which
// `temporary` then holds. Returns the descriptor, or -1 with errno set.
int open_new_file(const std::string& beside, std::string& temporary) {
  const int fd = ::open(directory_of(beside).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0 || !unnamed_files_unsupported(errno)) return fd;
  temporary = beside + ".XXXXXX.tmp";
  return ::mkostemps(temporary.data(), 4, O_CLOEXEC);
}

// Gives the complete unnamed file a unique name beside the target ("a.ini.XXXXXX.tmp"), which the
// rename then moves over the target. Returns the name. Throws std::system_error.
std::string link_unnamed(int fd, const std::string& target) {
  for (;;) {
    std::string name = target + "." + unique_part() + ".tmp";
    if (link_descriptor(fd, name, target)) return name;
  }
}

// The copy gets everything a replacement would keep of the file: owner, group, extended
// attributes (the ACL among them) and permission bits. A copy that would lose any of it refuses
// the edit before the file changes: a backup without its ACL may let others read what the file
// kept from them. Throws BackupRefused naming the file, or std::system_error.
void give_backup_identity(int fd, const FileIdentity& identity, const std::string& path) {
  try {
    give_identity(fd, identity, path);
  } catch (const ReplaceRefused& refused) {
    throw BackupRefused(path, refused.reason, refused.error_number);
  }
}

// A backup for a rewrite that keeps the file: a copy of its old text, written into an unnamed file
// beside it (a named one where the file system has none) with the file's identity and times, and
// synced before it is linked. Throws BackupRefused, or std::system_error naming the backup.
Backup copy_backup(const std::string& path, std::string_view old_text,
                   const BackupRequest& request) {
  struct stat original {};
  if (::stat(path.c_str(), &original) != 0) throw_errno(path);
  const FileIdentity identity = FileIdentity::of(path);
  const std::string name = backup_name(path, request);
  std::string temporary;  // empty while the copy has no name
  const int fd = open_new_file(name, temporary);
  if (fd < 0) throw_errno(name);
  std::optional<Backup> made;
  remove_file_on_error(temporary, [&] {
    try {
      give_backup_identity(fd, identity, path);
      write_all(fd, std::span(&old_text, 1), name);
      // A write by a user without CAP_FSETID clears the set-user-ID and set-group-ID bits.
      give_backup_identity(fd, identity, path);
      const std::array<timespec, 2> times{original.st_atim, original.st_mtim};
      if (::futimens(fd, times.data()) != 0) throw_errno(name);
      if (::fsync(fd) != 0) throw_errno(name);
      made.emplace(path, request, fd);
    } catch (...) {
      std::ignore = ::close(fd);  // the first error is reported
      throw;
    }
    if (::close(fd) != 0) throw_errno(name);
  });
  delete_if_exists(temporary);  // the backup has its own name now
  return std::move(*made);
}

// The path made absolute with every symbolic link resolved; the components that do not exist are
// kept as they are, so that a missing target fails later, in the status copy, and not here.
std::string real_path(const std::string& path) {
  std::error_code failure;
  std::filesystem::path absolute = std::filesystem::absolute(path, failure);
  if (failure) throw std::system_error(failure, path);
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, failure);
  if (failure) throw std::system_error(failure, path);
  return resolved.string();
}

// A copy of the file as it is, for a rewrite of a file that the run has not read; nothing for a
// missing file. Throws std::system_error.
std::optional<Backup> backup_of_existing(const std::string& path, const BackupRequest& request) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) return std::nullopt;
  if (fd < 0) throw_errno(path);
  std::string old_text;
  try {
    old_text = read_to_end(fd, path);
  } catch (...) {
    std::ignore = ::close(fd);  // the first error is reported
    throw;
  }
  if (::close(fd) != 0) throw_errno(path);
  return copy_backup(real_path(path), old_text, request);
}

// Whether the file is a mount point of its own (a file bind-mounted into a container), which no
// rename can replace. A bind mount may come from the same file system, so only the mount's own
// identity tells.
bool mounted_apart(const std::string& path) {
  struct statx file {};
  struct statx directory {};
  return ::statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &file) == 0 &&
         ::statx(AT_FDCWD, directory_of(path).c_str(), 0, STATX_MNT_ID, &directory) == 0 &&
         (file.stx_mask & directory.stx_mask & STATX_MNT_ID) != 0 &&
         file.stx_mnt_id != directory.stx_mnt_id;
}

// Refuses, before anything is made, a replacement that would fail only at the rename and leave
// behind what it made: of a file mounted apart, of an immutable or append-only file, or in an
// append-only directory, which takes new names but lets none be renamed over or removed. Throws
// ReplaceRefused.
void require_replaceable(const std::string& name) {
  if (mounted_apart(name)) throw_rename_failure(name, EBUSY);
  if (immutable_or_append_only(name)) {
    throw ReplaceRefused(name, "because it is immutable or append-only", EPERM,
                         ReplaceRefused::InPlace::fails_too);
  }
  if (append_only(directory_of(name))) {
    throw ReplaceRefused(name, "because its directory is append-only", EPERM,
                         in_place_for(name, ReplaceRefused::InPlace::works));
  }
}

using GiveIdentity = void (*)(int fd, const FileIdentity& identity, const std::string& path);

// For a run that only checks: gives the identity of `path` to a new unnamed file beside `name`,
// which goes when it is closed, so that the check meets every refusal that the real new file
// would: an owner, an ACL, an attribute that this process may not give. Where the file system has
// no unnamed files, only the owner and group are looked at. Throws as `give` does, or
// std::system_error.
void try_identity(const std::string& path, const std::string& name, GiveIdentity give) {
  const FileIdentity identity = FileIdentity::of(path);
  const int fd = ::open(directory_of(name).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && unnamed_files_unsupported(errno)) {
    require_owner_and_group_can_be_given(identity, path);
    return;
  }
  if (fd < 0) throw_errno(name);
  try {
    give(fd, identity, path);
  } catch (...) {
    std::ignore = ::close(fd);  // the refusal is reported
    throw;
  }
  std::ignore = ::close(fd);  // nothing was written through it
}

// For a run that only checks: fails as making the in-place backup of `path` would.
void require_copy_backup_possible(const std::string& path, const BackupRequest& request) {
  require_backup_possible(path, request);
  const std::string name = backup_name(path, request);
  if (::faccessat(AT_FDCWD, directory_of(name).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    throw_errno(name);
  }
  try_identity(path, name, give_backup_identity);
}

// How write-back delivers the text to the file that `output` names.
enum class WriteWay {
  own_descriptor,  // one of this process's descriptors by another name: written into
  stream,          // a FIFO, a device or a socket: written into
  rewrite_locked,  // --inplace through the descriptor that holds the lock
  rewrite,         // --inplace through the path
  create,          // a missing file: made whole under its name, which it never takes from another
  replace,         // a new file renamed over the old one
};

// A config file that the run makes at write-back (in an append-only directory) is made whole even
// with --inplace: a partly written one could not be removed there.
WriteWay write_way(const RunState& run, const std::string& path, int locked) {
  if (own_descriptor(path)) return WriteWay::own_descriptor;
  if (names_a_stream(path)) return WriteWay::stream;
  if (run.locked_file && run.locked_file->creates() && locked < 0 && path == run.config_file) {
    return WriteWay::create;
  }
  if (run.inplace && locked >= 0) return WriteWay::rewrite_locked;
  if (run.inplace) return WriteWay::rewrite;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 && errno == ENOENT) return WriteWay::create;
  return WriteWay::replace;
}

// What writing the text in this way would run into, where that shows without writing: a
// directory where no new file can be made or no file be replaced, a file that cannot be opened
// for writing or be given the old file's identity, a backup that cannot be made. The config file
// itself was tried when it was opened. Throws as the write would.
void require_write_possible(const RunState& run, const std::string& path, WriteWay way,
                      const std::optional<BackupRequest>& keep) {
  switch (way) {
    case WriteWay::own_descriptor:
    case WriteWay::stream:
      return;
    case WriteWay::rewrite_locked:
      if (keep) require_copy_backup_possible(real_path(path), *keep);
      return;
    case WriteWay::rewrite: {
      const bool exists = ::access(path.c_str(), F_OK) == 0;
      const std::string target = exists ? path : directory_of(path);
      if (::faccessat(AT_FDCWD, target.c_str(), exists ? W_OK : W_OK | X_OK, AT_EACCESS) != 0) {
        throw_errno(path);
      }
      if (exists && keep) require_copy_backup_possible(real_path(path), *keep);
      return;
    }
    case WriteWay::create:
      if (run.locked_file && run.locked_file->creates() && path == run.config_file) return;
      if (::faccessat(AT_FDCWD, directory_of(path).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int err = errno;
        throw std::system_error(err, std::generic_category(), real_path(path));
      }
      return;
    case WriteWay::replace: {
      const std::string name = real_path(path);
      struct stat status {};
      if (::stat(name.c_str(), &status) != 0) throw_errno(name);
      if (S_ISDIR(status.st_mode)) throw std::system_error(EISDIR, std::generic_category(), name);
      if (::faccessat(AT_FDCWD, directory_of(name).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        throw_creation_failure(name, errno);
      }
      require_replaceable(name);
      try_identity(name, name, give_identity);
      if (keep) require_backup_possible(name, *keep);
      return;
    }
  }
}

// What `path` holds now, for a file other than the config file: nothing where there is no file
// to compare with (a missing one, one that may not be read, not a regular file).
std::optional<std::string> text_held(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    try {
      text = read_to_end(fd, path);
    } catch (const std::system_error&) {
      text.reset();  // the write that follows reports what is wrong with the file
    }
  }
  std::ignore = ::close(fd);  // only read
  return text;
}

// Whether writing the text changes what the output holds. The config file's text as read counts
// for the config file itself, and for a stream or a descriptor, which hold nothing to compare;
// another file named by --output is compared with what it holds, so that it ends up holding the
// result even where the config file needs no change. A file that the run makes is a change even
// when its text is empty.
bool output_changes(const RunState& run, const TextPieces& text, int locked) {
  const std::string& path = run.output.value();
  const bool is_config_file = path == run.config_file || locked >= 0;
  if (is_config_file && run.locked_file && run.locked_file->creates()) return true;
  if (!is_config_file && path != "-" && !own_descriptor(path) && !names_a_stream(path)) {
    const std::optional<std::string> held = text_held(path);
    return !held || !text.equals(*held);
  }
  return !run.text_as_read || !text.equals(*run.text_as_read);
}

// Prints the unified diff of the change and flushes it, so that a diff that cannot be printed
// fails the run before the file changes. A reader that has gone (a pager quit early) wanted no
// more of the diff, not less of the edit: the run goes on. Throws std::system_error.
void print_diff(const RunState& run, const TextPieces& text) {
  const bool created = run.locked_file && run.locked_file->was_missing();
  try {
    write_unified_diff(
        standard_output(), run.text_as_read ? *run.text_as_read : std::string_view(), text.pieces(),
        {.old_name = created ? "/dev/null" : run.config_file.value(), .new_name = *run.output});
    standard_output().flush();  // before the --verbose report, where both reach one terminal
  } catch (const std::system_error& failure) {
    if (failure.code() != std::errc::broken_pipe) throw;
  }
}

// Delivers the text in the way chosen, keeping the old file where asked. Throws std::system_error,
// ReplaceRefused or BackupRefused.
void write_file(const RunState& run, const std::string& path, WriteWay way, int locked,
                const TextPieces& text, const std::optional<BackupRequest>& keep) {
  switch (way) {
    case WriteWay::own_descriptor:
      standard_output().flush();  // whatever went before stays before
      write_all(*own_descriptor(path), text.pieces(), path);
      return;
    case WriteWay::stream:
      write_to_stream(path, text.pieces());
      return;
    case WriteWay::rewrite_locked: {
      // Through the descriptor that holds the lock: the file the run read is the one it rewrites,
      // and the lock lasts until the process ends.
      std::optional<Backup> kept;
      if (keep) kept.emplace(copy_backup(real_path(path), *run.text_as_read, *keep));
      rewrite_descriptor(locked, text.pieces(), path, std::move(kept));
      return;
    }
    case WriteWay::rewrite:
      RunState::file_rewrite(path, text.pieces(), keep);
      return;
    case WriteWay::create:
      RunState::file_create(real_path(path), text.pieces());
      return;
    case WriteWay::replace:
      RunState::file_replace(real_path(path), text.pieces(), keep);
      return;
  }
}

}  // namespace

void write_pieces(std::span<const std::string_view> pieces, const WriteSome& write_some,
                  const std::string& path) {
  std::array<iovec, IOV_MAX> batch{};
  std::size_t next = 0;     // the first piece not yet written whole
  std::size_t written = 0;  // the bytes of that piece already written
  for (;;) {
    int count = 0;
    for (std::size_t i = next; i < pieces.size() && count < IOV_MAX; ++i) {
      const std::string_view piece = i == next ? pieces[i].substr(written) : pieces[i];
      if (piece.empty()) continue;
      // writev only reads the buffers; iovec has no const member.
      batch[static_cast<std::size_t>(count++)] = {const_cast<char*>(piece.data()), piece.size()};
    }
    if (count == 0) return;
    const ssize_t n = write_some(batch.data(), count);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_errno(path);
    }
    for (auto left = static_cast<std::size_t>(n); left > 0;) {
      const std::size_t rest = pieces[next].size() - written;
      if (left < rest) {
        written += left;
        break;
      }
      left -= rest;
      ++next;
      written = 0;
    }
  }
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string unique_part() {
  static constexpr std::string_view letters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 6> random{};
  std::size_t got = 0;
  while (got < random.size()) {
    const ssize_t n = ::getrandom(random.data() + got, random.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw_errno("getrandom");
    got += static_cast<std::size_t>(n);
  }
  std::string part;
  for (const unsigned char byte : random) part += letters[byte % letters.size()];
  return part;
}

bool link_descriptor(int fd, const std::string& name, const std::string& reported_as) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  const int err = errno;
  // Without /proc, only a process allowed to open files by handle can link a descriptor.
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  throw std::system_error(err, std::generic_category(), reported_as);
}

void delete_if_exists(const std::string& path) {
  if (path.empty()) return;  // a file that never had a name
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return;
  throw_errno(path);
}

void RunState::write_output(const TextPieces& text) {
  const std::string& path = output.value();
  const int locked = locked_file && path != "-" ? locked_file->locked_descriptor_for(path) : -1;
  const bool changed = output_changes(*this, text, locked);
  if (path == "-") {
    if (!check) {
      for (const std::string_view piece : text.pieces()) standard_output().write(piece);
    }
  } else if (changed) {
    // The run read a file that it may not write; only a change needs the right to.
    if (locked >= 0 && locked_file->write_refused) throw WriteRefused(*locked_file->write_refused);
    const WriteWay way = write_way(*this, path, locked);
    // A file that this run makes, and one written into, have no old state to keep.
    const bool keeps_old_file =
        backup && !(locked >= 0 && locked_file->was_missing()) &&
        (way == WriteWay::rewrite_locked || way == WriteWay::rewrite || way == WriteWay::replace);
    const std::optional<BackupRequest> keep =
        keeps_old_file ? backup_request(real_path(path), *backup, simple_backup_suffix)
                       : std::nullopt;
    if (check) {
      require_write_possible(*this, path, way, keep);
      if (diff) print_diff(*this, text);
    } else {
      if (diff) print_diff(*this, text);
      write_file(*this, path, way, locked, text, keep);
    }
  }
  if (!verbose) return;
  std::string line = changed ? "changed:" : "unchanged:";
  line += " " + quote_val(operation_word(mode));
  for (const std::optional<std::string>* field : {&config_file, &section, &param, &value}) {
    if (*field && !(*field)->empty()) line += " " + quote_val(**field);
  }
  error(line);
}

// The new text goes into a file that has no name until it is complete (O_TMPFILE), so that a run
// killed while writing leaves nothing behind; only between the link and the rename, two system
// calls, does a named temporary file exist. A file system without unnamed files gets a named one
// from the start, removed again by every failure but a kill.
//
// A backup is the old file itself, linked under the backup name before the rename and named so
// for good only once the rename is done.
void RunState::file_replace(const std::string& name, std::span<const std::string_view> pieces,
                            const std::optional<BackupRequest>& backup) {
  // Also the check that the target exists: a replacement never creates a file.
  const FileIdentity identity = FileIdentity::of(name);
  struct stat target {};
  if (::stat(name.c_str(), &target) != 0) throw_errno(name);
  // Where no new file can be made, that is what the user must hear first.
  if (::faccessat(AT_FDCWD, directory_of(name).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    throw_creation_failure(name, errno);
  }
  require_replaceable(name);
  std::string temporary;  // empty while the new file has no name
  const int fd = open_new_file(name, temporary);
  if (fd < 0) throw_creation_failure(name, errno);
  // Failures name the file being replaced: the temporary file is gone when they are reported.
  remove_file_on_error(temporary, [&] {
    try {
      give_identity(fd, identity, name);
      write_all(fd, pieces, name);
      // A write by a user without CAP_FSETID clears the set-user-ID and set-group-ID bits.
      give_identity(fd, identity, name);
      // The new text gives the file a new modification time; the last access stays the old one.
      const std::array<timespec, 2> times{target.st_atim, timespec{0, UTIME_OMIT}};
      if (::futimens(fd, times.data()) != 0) throw_errno(name);
      if (::fsync(fd) != 0) throw_errno(name);
      if (temporary.empty()) temporary = link_unnamed(fd, name);
    } catch (...) {
      std::ignore = ::close(fd);  // the first error is reported
      throw;
    }
    if (::close(fd) != 0) throw_errno(name);
    std::optional<Backup> kept;
    if (backup) {
      kept.emplace(name, *backup, std::nullopt);
      // The backup takes its name while the file is as it was, or the run fails here.
      kept->claim();
    }
    if (::rename(temporary.c_str(), name.c_str()) != 0) throw_rename_failure(name, errno);
    if (kept) kept->commit();
    sync_directory(name);
  });
}

void RunState::file_rewrite(const std::string& name, std::span<const std::string_view> pieces,
                            const std::optional<BackupRequest>& backup) {
  std::optional<Backup> kept = backup ? backup_of_existing(name, *backup) : std::nullopt;
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) throw_errno(name);
  try {
    rewrite_descriptor(fd, pieces, name, std::move(kept));
  } catch (...) {
    std::ignore = ::close(fd);  // the first error is reported
    throw;
  }
  if (::close(fd) != 0) throw_errno(name);
}

// The new file is made and written without a name, as a replacement is, and then linked under
// the name: unlike a rename, a link never takes the name from a file that another process made
// meanwhile, and a run that fails before it leaves nothing, even in an append-only directory.
void RunState::file_create(const std::string& name, std::span<const std::string_view> pieces) {
  std::string temporary;  // empty while the new file has no name
  const int fd = open_new_file(name, temporary);
  if (fd < 0) throw_errno(name);
  remove_file_on_error(temporary, [&] {
    try {
      write_all(fd, pieces, name);
      // The permission bits that an open() with O_CREAT would give.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      if (::fchmod(fd, 0666 & ~mask) != 0) throw_errno(name);
      if (::fsync(fd) != 0) throw_errno(name);
      if (temporary.empty() && !link_descriptor(fd, name, name)) {
        throw std::system_error(EEXIST, std::generic_category(), name);
      }
    } catch (...) {
      std::ignore = ::close(fd);  // the first error is reported
      throw;
    }
    if (::close(fd) != 0) throw_errno(name);
    if (!temporary.empty() && ::link(temporary.c_str(), name.c_str()) != 0) throw_errno(name);
  });
  delete_if_exists(temporary);  // the file has its own name now
  sync_directory(name);
}

std::string RunState::quote_val(std::string_view val) {
  const std::string quoted = shell_quote(val);
  std::string one_line;
  one_line.reserve(quoted.size());
  for (const char c : quoted) {
    if (c == '\n') {
      one_line += "\\n";
    } else {
      one_line += c;
    }
  }
  return one_line;
}

}  // namespace brevaki
