#include "ini/line_source.hpp"

#include <algorithm>

namespace brevaki {

namespace {

// Where the first `c` at or after `from` stands, or the text's size.
std::size_t find_or_end(std::string_view s, char c, std::size_t from) {
  const std::size_t at = s.find(c, from);
  return at == std::string_view::npos ? s.size() : at;
}

}  // namespace

TextBuffer::TextBuffer(std::shared_ptr<const std::string> text)
    : _text(std::move(text)), _next_carriage_return(find_or_end(*_text, '\r', 0)) {}

std::string_view TextBuffer::readline() {
  const std::string_view all(*_text);
  const std::size_t start = _pos;
  if (start >= all.size()) return {};
  // Most texts hold no "\r", or one per line: looking for it only once the last one found is passed
  // leaves one search for "\n" per line, which the library does many bytes at a time.
  if (_next_carriage_return < start) {
    _next_carriage_return = find_or_end(all, '\r', start);
  }
  const std::size_t at = std::min(find_or_end(all, '\n', start), _next_carriage_return);
  std::size_t end = at == all.size() ? at : at + 1;
  if (end < all.size() && all[at] == '\r' && all[end] == '\n') ++end;
  _pos = end;
  return all.substr(start, end - start);
}

std::string_view TextBuffer::ready_lines(ReadyUse /*use*/) {
  return std::string_view(*_text).substr(std::min(_pos, _text->size()));
}

void TextBuffer::pass(std::size_t size, const line_syntax::OpenValue& /*open*/,
                      bool /*bare_name*/) {
  _pos += size;
}

}  // namespace brevaki
