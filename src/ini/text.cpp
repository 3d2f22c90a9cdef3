#include "ini/text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "ini/case_folding_table.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevaki::text {

bool is_space(char32_t c) {
  if (c <= 0x20) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t decode(std::string_view s, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07u, minimum = 0x10000;
  }
  if (length == 0 || pos + length > s.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0u) != 0x80u) {
      ++pos;
      return 0xFFFD;
    }
    c = (c << 6u) | (next & 0x3Fu);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += length;
  return c;
}

void encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0u | (c >> 6u));
    out += static_cast<char>(0x80u | (c & 0x3Fu));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0u | (c >> 12u));
    out += static_cast<char>(0x80u | ((c >> 6u) & 0x3Fu));
    out += static_cast<char>(0x80u | (c & 0x3Fu));
  } else {
    out += static_cast<char>(0xF0u | (c >> 18u));
    out += static_cast<char>(0x80u | ((c >> 12u) & 0x3Fu));
    out += static_cast<char>(0x80u | ((c >> 6u) & 0x3Fu));
    out += static_cast<char>(0x80u | (c & 0x3Fu));
  }
}

std::size_t leading_space_of(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const auto byte = static_cast<unsigned char>(s[pos]);
    if (byte < 0x80) {
      if (!is_space(byte)) break;
      ++pos;
      continue;
    }
    std::size_t next = pos;
    if (!is_space(decode(s, next))) break;
    pos = next;
  }
  return pos;
}

std::size_t trailing_space_of(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    const auto last = static_cast<unsigned char>(s[end - 1]);
    if (last < 0x80) {
      if (!is_space(last)) break;
      --end;
      continue;
    }
    // Step back to the first byte of the last character.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0u) == 0x80u)
      --start;
    std::size_t pos = start;
    const char32_t c = decode(s, pos);
    if (pos != end || !is_space(c)) break;
    end = start;
  }
  return s.size() - end;
}

std::optional<std::size_t> invalid_utf8_offset(std::string_view s) {
  constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
  std::size_t pos = 0;
  while (pos < s.size()) {
    // Most configuration text is ASCII: 64 bytes are let through at once while none of them has
    // its high bit set, which the processor reads off sixteen bytes in one instruction where it
    // can (a tenth of the instructions of a query of one section of a large file went here).
#if defined(__SSE2__)
    while (pos + 64 <= s.size()) {
      __m128i bytes[4];
      std::memcpy(bytes, s.data() + pos, sizeof bytes);
      const __m128i any =
          _mm_or_si128(_mm_or_si128(bytes[0], bytes[1]), _mm_or_si128(bytes[2], bytes[3]));
      if (_mm_movemask_epi8(any) != 0) break;
      pos += 64;
    }
#endif
    while (pos + 32 <= s.size()) {
      std::uint64_t words[4];
      std::memcpy(words, s.data() + pos, sizeof words);
      if (((words[0] | words[1] | words[2] | words[3]) & high_bits) != 0) break;
      pos += 32;
    }
    if (pos == s.size()) break;
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    if (decode(s, pos) == 0xFFFD && pos == start + 1) return start;
  }
  return std::nullopt;
}

namespace {

// The table is built in: the C library would read C.UTF-8 from the host's locale files, which a
// statically linked program cannot count on (minimal containers lack them), and a name must fold
// the same everywhere. Folding never consults the user's locale either: the program is configured
// by its command line alone.
char32_t to_lower(char32_t c) {
  const auto* const begin = std::begin(case_folding::runs);
  const auto* const end = std::end(case_folding::runs);
  const auto* run = std::upper_bound(
      begin, end, c, [](char32_t code, const case_folding::Run& r) { return code < r.first; });
  if (run == begin) return c;
  --run;
  if (c > run->last || (c - run->first) % run->stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run->delta);
}

}  // namespace

std::string fold_case(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    if (lead < 0x80) {
      out += static_cast<char>(lead >= 'A' && lead <= 'Z' ? lead + ('a' - 'A') : lead);
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    const char32_t c = decode(s, pos);
    if (c == 0xFFFD) {
      out.append(s.substr(start, pos - start));
      continue;
    }
    encode(to_lower(c), out);
  }
  return out;
}

}  // namespace brevaki::text
