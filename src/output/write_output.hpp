#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace brevaki {

// A writev-like call: writes out of the buffers, in order, and returns the number of bytes it
// wrote, or -1 with errno set.
using WriteSome = std::function<ssize_t(const iovec* buffers, int count)>;

// Writes every byte of the pieces, in order, through write_some, at most IOV_MAX buffers a call,
// going on after short writes and interrupts (-1 with errno EINTR). Throws std::system_error
// naming `path`.
void write_pieces(std::span<const std::string_view> pieces, const WriteSome& write_some,
                  const std::string& path);

// The directory part of the path: "." for a bare name.
std::string directory_of(const std::string& path);

// Six random letters and digits, for the name of a temporary file that no other run picks. Throws
// std::system_error.
std::string unique_part();

// Gives the open file the name `name`. Returns false when the name is taken. Throws
// std::system_error naming `reported_as`.
bool link_descriptor(int fd, const std::string& name, const std::string& reported_as);

// Removes the file; a missing file is no failure. Throws std::system_error naming the path, which
// the run reports once, as the file that was left behind.
void delete_if_exists(const std::string& path);

// Runs the block; when it throws, removes the file at `path` and rethrows the same failure, or the
// removal's failure when that fails too. Keeps a half-written temporary file from outliving a run.
template <class Block>
void remove_file_on_error(const std::string& path, Block&& block) {
  try {
    std::forward<Block>(block)();
  } catch (...) {
    delete_if_exists(path);
    throw;
  }
}

}  // namespace brevaki
