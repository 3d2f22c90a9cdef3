#include "state/output_sink.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace brevaki {

FdSink::FdSink(int fd, std::string name) : _fd(fd), _name(std::move(name)) {}

void FdSink::write_through(std::string_view text) {
  flush();
  if (text.size() >= block_size) {
    _buffer = text;
    flush();
    return;
  }
  _buffer += text;
}

void FdSink::flush() {
  std::size_t done = 0;
  while (done < _buffer.size()) {
    const ssize_t n = ::write(_fd, _buffer.data() + done, _buffer.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      _buffer.erase(0, done);
      throw std::system_error(err, std::generic_category(), _name);
    }
    done += static_cast<std::size_t>(n);
  }
  _buffer.clear();
}

void FdSink::flush_quietly() noexcept {
  try {
    flush();
  } catch (...) {  // at exit there is no one left to tell
    _buffer.clear();
  }
}

FdSink& standard_output() {
  static FdSink sink(STDOUT_FILENO, "standard output");
  return sink;
}

}  // namespace brevaki
