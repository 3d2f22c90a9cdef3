#include "ini/line_source.hpp"

#include <cstring>

namespace brevaki {

TextBuffer::TextBuffer(std::shared_ptr<const std::string> text) : _text(std::move(text)) {}

std::string_view TextBuffer::readline() {
  const std::string_view all(*_text);
  const std::size_t start = _pos;
  while (_pos < all.size()) {
    const char c = all[_pos++];
    if (c == '\n') break;
    if (c == '\r') {
      if (_pos < all.size() && all[_pos] == '\n') ++_pos;
      break;
    }
  }
  return all.substr(start, _pos - start);
}

}  // namespace brevaki
