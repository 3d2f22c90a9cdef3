#include "output/write_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <vector>

#include "cli/brevaki.hpp"
#include "cli/process.hpp"
#include "output/output_sink.hpp"
#include "query/shell_quote.hpp"

namespace brevaki {

namespace {

[[noreturn]] void throw_errno(const std::string& path) {
  throw std::system_error(errno, std::generic_category(), path);
}

// Writes every byte, going on after short writes and interrupts. Throws std::system_error.
void write_all(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_errno(path);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The new file must look like the one it replaces: same permission bits and times and, for root,
// which can give files away, the same owner. The owner goes first because a change of owner clears
// the set-user-ID and set-group-ID bits.
void copy_status(const std::string& from, int to_fd, const std::string& to) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) throw_errno(from);
  if (::geteuid() == 0 && ::fchown(to_fd, st.st_uid, st.st_gid) != 0) throw_errno(to);
  if (::fchmod(to_fd, st.st_mode & 07777) != 0) throw_errno(to);
  const std::array<timespec, 2> times{st.st_atim, st.st_mtim};
  if (::futimens(to_fd, times.data()) != 0) throw_errno(to);
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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

}  // namespace

void delete_if_exists(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return;
  const std::system_error failure(errno, std::generic_category(), path);
  error(path + ": " + failure.code().message());
  throw failure;
}

void Brevaki::write_output(const std::string& text) {
  const bool changed = !text_as_read || *text_as_read != text;
  if (output == "-") {
    standard_output().write(text);
  } else if (changed) {
    if (inplace) {
      file_rewrite(output.value(), text);
    } else {
      file_replace(real_path(output.value()), text);
    }
  }
  if (!verbose) return;
  std::string line = changed ? "changed:" : "unchanged:";
  for (const std::optional<std::string>* field : {&mode, &cfgfile, &section, &param, &value}) {
    if (*field && !(*field)->empty()) line += " " + quote_val(**field);
  }
  error(line);
}

void Brevaki::file_replace(const std::string& name, std::string_view data) {
  std::string temporary = name + ".XXXXXX.tmp";
  const int fd = ::mkostemps(temporary.data(), 4, O_CLOEXEC);
  if (fd < 0) throw_errno(name);
  remove_file_on_error(temporary, [&] {
    try {
      copy_status(name, fd, temporary);
      write_all(fd, data, temporary);
      if (::fsync(fd) != 0) throw_errno(temporary);
    } catch (...) {
      std::ignore = ::close(fd);  // the first error is reported
      throw;
    }
    if (::close(fd) != 0) throw_errno(temporary);
    if (::rename(temporary.c_str(), name.c_str()) != 0) throw_errno(name);
    sync_directory(name);
  });
}

void Brevaki::file_rewrite(const std::string& name, std::string_view data) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw_errno(name);
  try {
    write_all(fd, data, name);
    if (::fsync(fd) != 0) throw_errno(name);
  } catch (...) {
    std::ignore = ::close(fd);  // the first error is reported
    throw;
  }
  if (::close(fd) != 0) throw_errno(name);
}

std::string Brevaki::quote_val(std::string_view val) {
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
