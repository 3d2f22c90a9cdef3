#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// How one line of an INI text is cut into its parts. Pure functions over a single line, shared by
// loading (which classifies every line once) and editing (which cuts a line again when it changes
// it), so that both always agree on where a name, a value or a comment begins.
namespace brevaki::line_syntax {

inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Whether the text begins with an empty line, ended by "\n", "\r\n" or a lone "\r", behind its
// byte-order mark if it has one: the empty first line is then the text's own, and no header put in
// front of it may take it away.
inline bool begins_with_empty_line(std::string_view text) {
  if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
  return text.starts_with('\n') || text.starts_with('\r');
}

// Length of the line's ending: 2 for "\r\n", 1 for "\n" or a lone "\r", 0 for none.
std::size_t ending_size(std::string_view line);
// Length of the first line of s, its ending included: up to the first "\n", "\r\n" or lone "\r".
// A "\r" is rare, so the library searches for "\n" many bytes at a time and then for "\r" only in
// the line it found.
inline std::size_t first_line_size(std::string_view s) {
  const std::size_t line_feed = s.find('\n');
  const std::size_t end = line_feed == std::string_view::npos ? s.size() : line_feed + 1;
  const std::size_t carriage_return = s.substr(0, end).find('\r');
  if (carriage_return == std::string_view::npos) return end;
  return carriage_return + 1 == line_feed ? end : carriage_return + 1;
}
// The line without its ending.
inline std::string_view content(std::string_view line) {
  return line.substr(0, line.size() - ending_size(line));
}
// Calls visit(line) for each line of the text, its ending included, as first_line_size cuts them.
template <class Visit>
void for_each_line(std::string_view text, const Visit& visit) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::string_view line = text.substr(pos, first_line_size(text.substr(pos)));
    visit(line);
    pos += line.size();
  }
}

// Where the first `first` or `second` at or after `from` stands, or npos. The texts searched are
// short (a line, a name, a value) and searched on nearly every line of a large text, so without the
// call and set-up of a library search: sixteen bytes at a time where the processor compares them
// so, then eight at a time, then byte by byte. (string_view::find_first_of calls memchr once for
// every byte it passes.)
[[gnu::always_inline]] inline std::size_t find_either(std::string_view s, std::size_t from,
                                                      char first, char second) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i first_bytes = _mm_set1_epi8(first);
  const __m128i second_bytes = _mm_set1_epi8(second);
  for (; i + 16 <= s.size(); i += 16) {
    __m128i bytes;
    std::memcpy(&bytes, s.data() + i, sizeof bytes);
    const int found = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, first_bytes), _mm_cmpeq_epi8(bytes, second_bytes)));
    if (found != 0) {
      return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(found)));
    }
  }
#endif
  // The lowest flag is exact: only bytes above a match can be flagged wrongly. On a big-endian
  // machine the lowest byte is the last in memory, so the bytes are looked at one by one there.
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const auto zero_bytes = [](std::uint64_t word) { return (word - ones) & ~word & highs; };
    const std::uint64_t first_word = ones * static_cast<unsigned char>(first);
    const std::uint64_t second_word = ones * static_cast<unsigned char>(second);
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, s.data() + i, sizeof word);
      const std::uint64_t found = zero_bytes(word ^ first_word) | zero_bytes(word ^ second_word);
      if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(found)) / 8;
    }
  }
  for (; i < s.size(); ++i) {
    if (s[i] == first || s[i] == second) return i;
  }
  return std::string_view::npos;
}

// Where the first "\n" or "\r" at or after `from` stands, or the size of s: where a line ends.
// As find_either, without its eight-byte steps: a walk searches the whole rest of a text, which a
// line's end ends within sixteen bytes but for the last few bytes of the text, and the steps made
// the walks over a listing's lines cost 3% more.
[[gnu::always_inline]] inline std::size_t line_break(std::string_view s, std::size_t from) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  for (; i + 16 <= s.size(); i += 16) {
    __m128i bytes;
    std::memcpy(&bytes, s.data() + i, sizeof bytes);
    const int found = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, line_feed), _mm_cmpeq_epi8(bytes, carriage_return)));
    if (found != 0) {
      return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(found)));
    }
  }
#endif
  while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
  return i;
}

// Where the first `c` at or after `from` stands, or npos: nearly every value read is searched for a
// ";" that could begin a comment, and every value printed for a line feed.
[[gnu::always_inline]] inline std::size_t find_in_line(std::string_view s, char c,
                                                       std::size_t from) {
  return find_either(s, from, c, c);
}

inline bool is_comment_start(char c) { return c == ';' || c == '#' || c == '%'; }

// How many spaces and tabs a line begins with: its indentation as the continuation rule counts it.
inline std::size_t indentation(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return n;
}

// The continuation rule, which every reader of lines shares: a line continues the value above it
// only when it is indented deeper than the line that starts the parameter. A parameter line in the
// first column lets any indented line continue it; under an indented one ("\tfilemode = true", as
// git and Samba write their files), a line indented as far is a parameter of its own. A line that
// is neither a parameter nor a continuation line (a blank line, a comment, a header) closes the
// value.
class OpenValue {
 public:
  // A parameter line with this indentation opens its value.
  void open(std::size_t indent) { _indent = indent; }
  void close() { _indent = closed; }
  [[nodiscard]] bool is_open() const { return _indent != closed; }
  // Whether a line with this indentation (which is not blank) continues the open value.
  [[nodiscard]] bool continued_by(std::size_t line_indent) const {
    return _indent != closed && line_indent > _indent;
  }

 private:
  static constexpr std::size_t closed = SIZE_MAX;
  std::size_t _indent = closed;
};

// Where the first "=" or ":" stands, or npos: loading asks on nearly every line of a large text,
// and the indexes on every name they take in.
[[gnu::always_inline]] inline std::size_t find_delimiter(std::string_view s) {
  return find_either(s, 0, '=', ':');
}

enum class HeaderProblem { none, no_closing_bracket, empty_name, trailing_text };

struct Header {
  std::string_view name;
  HeaderProblem problem = HeaderProblem::none;
};

// Reads s, which begins with "[", as a section header: "[name]", then nothing but white space or
// white space and a comment (";" or "#"). The name is everything between the "[" and the first "]",
// untrimmed.
Header parse_header(std::string_view s);

// Offsets into the content of a parameter line. The name is [name_begin, name_end), the separator
// (white space, the delimiter, white space) [name_end, value_begin), the first line of the value
// [value_begin, value_end), the white space before a trailing comment [value_end, comment_begin)
// and the comment [comment_begin, size). Without a comment, comment_begin is the content's size.
struct ParamLayout {
  std::size_t name_begin = 0;
  std::size_t name_end = 0;
  std::size_t value_begin = 0;
  std::size_t value_end = 0;
  std::size_t comment_begin = 0;
  bool bare = false;  // a name alone, without a delimiter: value and comment are empty, at the end
};

// Cuts a parameter line's content at its first "=" or ":". Nothing when it holds neither.
std::optional<ParamLayout> parse_param(std::string_view content);
// As parse_param, and a line that holds neither is a bare name: all of its text but the white space
// around it.
ParamLayout param_layout(std::string_view content);
// As param_layout, where the first "=" or ":" is known to stand at `delimiter` (npos: nowhere).
ParamLayout param_layout(std::string_view content, std::size_t delimiter);
// The name of a parameter line: what stands before the first delimiter, without white space around.
std::string_view param_name(std::string_view content);

// The text of a continuation line: its content without the leading white space, up to a trailing
// comment, without white space at the end. The indentation does not count as white space before a
// ";": a continuation text that begins with ";" is text, not a comment.
std::string_view continuation_text(std::string_view content);

// Whether part of the value would read as a comment once written as a parameter's value, its
// further lines as continuation lines: its text begins with ";", or a line of it holds a ";" after
// white space. (A continuation line's text may begin with ";".)
bool value_holds_comment(std::string_view value);

// Whether the value, written so, would read back with other lines than it has, white space before
// its text on the first line and at its end aside: a carriage return ends a line, a blank line ends
// the value, and white space at either end of a line of text is not kept where a line break
// stands beside it.
bool value_lines_change(std::string_view value);

}  // namespace brevaki::line_syntax
