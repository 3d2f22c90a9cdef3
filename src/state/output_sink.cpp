#include "state/output_sink.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace brevaki {

FdSink::FdSink(int fd, std::string name)
    : _fd(fd), _name(std::move(name)), _buffer(block_size, '\0') {}

namespace {

struct Written {
  std::size_t size = 0;  // written before a failure, or all of it
  int error = 0;         // the failure's errno, 0 when all of it was written
};

Written write_fully(int fd, std::string_view text) {
  Written written;
  while (written.size < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written.size, text.size() - written.size);
    if (n < 0) {
      if (errno == EINTR) continue;
      written.error = errno;
      return written;
    }
    written.size += static_cast<std::size_t>(n);
  }
  return written;
}

}  // namespace

void FdSink::write_through(std::string_view text) {
  flush();
  if (text.size() < block_size) {
    if (_buffer.size() < block_size) _buffer.resize(block_size);
    copy_in(text);
    return;
  }
  // Straight from where the text is: a large piece, such as the unchanged bulk of an edited file
  // printed with --output=-, is never copied just to be written.
  const Written written = write_fully(_fd, text);
  if (written.error != 0) {
    // What was not written stays for a later flush, as if it had been buffered.
    _buffer.assign(text.substr(written.size));
    _used = _buffer.size();
    throw std::system_error(written.error, std::generic_category(), _name);
  }
}

void FdSink::flush() {
  const Written written = write_fully(_fd, std::string_view(_buffer.data(), _used));
  if (written.error != 0) {
    _buffer.erase(0, written.size);
    _used -= written.size;
    throw std::system_error(written.error, std::generic_category(), _name);
  }
  _used = 0;
}

void FdSink::flush_quietly() noexcept {
  try {
    flush();
  } catch (...) {  // at exit there is no one left to tell
    _used = 0;
  }
}

FdSink& standard_output() {
  static FdSink sink(STDOUT_FILENO, "standard output");
  return sink;
}

}  // namespace brevaki
