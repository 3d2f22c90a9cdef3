#include "ini/line_source.hpp"

#include <cstdint>
#include <cstring>

namespace brevaki {

namespace {

// Where the first "\n" or "\r" at or after `from` stands, or the text's size. Eight bytes at a
// time, and both characters in one pass: lines are short, and two memchr calls for every line of a
// large text cost more than the scan itself.
std::size_t find_line_break(std::string_view s, std::size_t from) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  const auto has_zero_byte = [](std::uint64_t word) {
    return ((word - ones) & ~word & highs) != 0;
  };
  std::size_t pos = from;
  for (; pos + 8 <= s.size(); pos += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, s.data() + pos, sizeof word);
    if (has_zero_byte(word ^ (ones * '\n')) || has_zero_byte(word ^ (ones * '\r'))) break;
  }
  for (; pos < s.size(); ++pos) {
    if (s[pos] == '\n' || s[pos] == '\r') return pos;
  }
  return s.size();
}

}  // namespace

TextBuffer::TextBuffer(std::shared_ptr<const std::string> text) : _text(std::move(text)) {}

std::string_view TextBuffer::readline() {
  const std::string_view all(*_text);
  const std::size_t start = _pos;
  if (start >= all.size()) return {};
  const std::size_t at = find_line_break(all, start);
  std::size_t end = at == all.size() ? at : at + 1;
  if (end < all.size() && all[at] == '\r' && all[end] == '\n') ++end;
  _pos = end;
  return all.substr(start, end - start);
}

}  // namespace brevaki
