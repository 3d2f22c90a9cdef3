#include "query/json_quote.hpp"

#include <array>

namespace brevaki {

namespace {

// The short escapes JSON defines; every other control character is written as \u00XX.
std::string_view short_escape(char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return {};
  }
}

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // DEL is allowed raw by JSON, but a terminal or a log would act on it all the same.
  return byte < 0x20 || byte == 0x7f;
}

}  // namespace

std::string json_quote(std::string_view text) {
  constexpr std::string_view hex_digits = "0123456789abcdef";
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  for (const char c : text) {
    if (const std::string_view escape = short_escape(c); !escape.empty()) {
      quoted += escape;
    } else if (is_control(c)) {
      const auto byte = static_cast<unsigned char>(c);
      quoted += "\\u00";
      quoted += hex_digits[byte >> 4U];
      quoted += hex_digits[byte & 0xfU];
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace brevaki
