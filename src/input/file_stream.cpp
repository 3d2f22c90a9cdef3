#include "input/file_stream.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace brevaki {

namespace {

// Where the first `c` in [from, to) of data stands, or `to`.
std::size_t find_or_end(const char* data, std::size_t from, std::size_t to, char c) {
  const void* at = std::memchr(data + from, c, to - from);
  return at == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(at) - data);
}

}  // namespace

FileStream::FileStream(int descriptor, std::string name, Watch watch, std::size_t block_size)
    : _descriptor(descriptor),
      _name(std::move(name)),
      _watch(std::move(watch)),
      _block(std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(block_size, 1))),
      _capacity(std::max<std::size_t>(block_size, 1)) {}

std::string_view FileStream::readline() {
  for (;;) {
    const char* const data = _block.get();
    if (_begin < _end) {
      if (_next_carriage_return == unknown || _next_carriage_return < _begin) {
        _next_carriage_return = find_or_end(data, _begin, _end, '\r');
      }
      const std::size_t line_feed = find_or_end(data, _begin, _end, '\n');
      const std::size_t at = std::min(line_feed, _next_carriage_return);
      // A "\r" that ends what has been read may be the first half of a "\r\n".
      if (at < _end && (data[at] == '\n' || at + 1 < _end || _at_end)) {
        std::size_t stop = at + 1;
        if (data[at] == '\r' && stop < _end && data[stop] == '\n') ++stop;
        const std::string_view line(data + _begin, stop - _begin);
        _begin = stop;
        return line;
      }
      if (_at_end) {
        const std::string_view last(data + _begin, _end - _begin);
        _begin = _end;
        return last;
      }
    } else if (_at_end) {
      return {};
    }
    read_more();
  }
}

std::string_view FileStream::ready_lines(ReadyUse /*use*/) {
  const char* const data = _block.get();
  std::size_t end = _watched;
  // A "\r" that ends what has been read may be the first half of a "\r\n": the lines ready end
  // before the line it ends.
  if (!_at_end && end == _end && end > _begin && data[end - 1] == '\r') {
    --end;
    while (end > _begin && data[end - 1] != '\n' && data[end - 1] != '\r') --end;
  }
  return {data + _begin, end - _begin};
}

void FileStream::pass(std::size_t size, const line_syntax::OpenValue& /*open*/,
                      bool /*bare_name*/) {
  _begin += size;
}

void FileStream::read_more() {
  if (_begin > 0) {
    std::memmove(_block.get(), _block.get() + _begin, _end - _begin);
    _end -= _begin;
    _watched -= _begin;
    _begin = 0;
  }
  if (_end == _capacity) {
    auto larger = std::make_unique_for_overwrite<char[]>(2 * _capacity);
    std::memcpy(larger.get(), _block.get(), _end);
    _block = std::move(larger);
    _capacity *= 2;
  }
  ssize_t got = 0;
  do {
    got = ::pread(_descriptor, _block.get() + _end, _capacity - _end, _offset);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw std::system_error(errno, std::generic_category(), _name);
  _end += static_cast<std::size_t>(got);
  _offset += got;
  _at_end = got == 0;
  _next_carriage_return = unknown;

  const char* const data = _block.get();
  // Lines are handed out only up to a line break that has been read, or up to the end: the watch
  // never falls behind them.
  std::size_t stretch_end = _end;
  if (!_at_end) {
    while (stretch_end > _watched && data[stretch_end - 1] != '\n' &&
           data[stretch_end - 1] != '\r') {
      --stretch_end;
    }
  }
  if (stretch_end > _watched) {
    _watch(std::string_view(data + _watched, stretch_end - _watched));
    _watched = stretch_end;
  }
}

}  // namespace brevaki
