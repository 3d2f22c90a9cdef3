#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// UTF-8 text helpers shared by every part of the program, so that "white space" and "lower case"
// mean the same thing everywhere.
namespace brevaki::text {

// White space: U+0009..U+000D, U+001C..U+001F, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_space(char32_t c);

// Length in bytes of the white space at the start / end of s (whole characters only).
std::size_t leading_space_of(std::string_view s);
std::size_t trailing_space_of(std::string_view s);
// Most lines begin and end with a printable ASCII character (before their line ending): that
// answer is given without a call, since loading asks on every line.
inline bool is_printable_ascii(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte < 0x80;
}
// Spaces and tabs, the white space of nearly every line, are stepped over here as well.
[[gnu::always_inline]] inline std::size_t leading_space(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && (s[n] == ' ' || s[n] == '\t')) ++n;
  if (n == s.size() || is_printable_ascii(s[n])) return n;
  return n + leading_space_of(s.substr(n));
}
[[gnu::always_inline]] inline std::size_t trailing_space(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && (s[s.size() - 1 - n] == ' ' || s[s.size() - 1 - n] == '\t')) ++n;
  if (n == s.size() || is_printable_ascii(s[s.size() - 1 - n])) return n;
  return n + trailing_space_of(s.substr(0, s.size() - n));
}

inline std::string_view trim_left(std::string_view s) { return s.substr(leading_space(s)); }
inline std::string_view trim_right(std::string_view s) {
  return s.substr(0, s.size() - trailing_space(s));
}
inline std::string_view trim(std::string_view s) { return trim_left(trim_right(s)); }
// True when s is empty or nothing but white space.
inline bool is_blank(std::string_view s) { return leading_space(s) == s.size(); }

// Decodes the character at s[pos] and advances pos past it. Invalid bytes decode as U+FFFD, one
// byte at a time, so that callers walking unchecked text always make progress.
char32_t decode(std::string_view s, std::size_t& pos);
// Appends the UTF-8 encoding of c.
void encode(char32_t c, std::string& out);

// Returns the offset of the first byte that is not part of valid UTF-8 (overlong forms, surrogates
// and code points above U+10FFFF are invalid), or nothing when the whole text is valid.
std::optional<std::size_t> invalid_utf8_offset(std::string_view s);

// The Unicode simple lower-case mapping of every character, independent of the user's locale.
std::string fold_case(std::string_view s);

}  // namespace brevaki::text
