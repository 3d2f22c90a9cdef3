/*
 * Tests the whole value first and builds a quoted copy only if it cannot stay bare.
 */
#include "query/shell_quote.hpp"

namespace brevaki {

namespace {

bool is_plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string shell_quote(std::string_view value) {
  bool plain = !value.empty();
  for (const char c : value) plain = plain && is_plain(c);
  if (plain) return std::string(value);
  std::string quoted = "'";
  for (const char c : value) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoting closes, adds \' and reopens.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

}  // namespace brevaki
