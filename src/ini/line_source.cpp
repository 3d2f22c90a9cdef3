#include "ini/line_source.hpp"

#include <cstring>

namespace brevaki {

TextBuffer::TextBuffer(std::shared_ptr<const std::string> text) : _text(std::move(text)) {}

std::string_view TextBuffer::readline() {
  const std::string_view all(*_text);
  const std::size_t start = _pos;
  if (start >= all.size()) return {};
  const char* const base = all.data();
  // The next "\n" is searched once and remembered: a text with lone "\r" endings would otherwise
  // make every line search the whole rest of the text for a "\n" that is not there.
  if (_next_lf == std::string::npos || _next_lf < start) {
    const void* lf = std::memchr(base + start, '\n', all.size() - start);
    _next_lf = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : all.size();
  }
  const void* cr = std::memchr(base + start, '\r', _next_lf - start);
  std::size_t end = 0;
  if (cr) {
    const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
    end = at + 1 == _next_lf ? at + 2 : at + 1;
  } else {
    end = _next_lf == all.size() ? all.size() : _next_lf + 1;
  }
  _pos = end;
  return all.substr(start, end - start);
}

}  // namespace brevaki
