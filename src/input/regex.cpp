#include "input/regex.hpp"

#include "ini/large_buffer.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <stdexcept>
#include <tuple>

namespace brevaki {

namespace {

std::string pcre2_message(int code) {
  std::array<PCRE2_UCHAR, 256> buffer{};
  pcre2_get_error_message(code, buffer.data(), buffer.size());
  return reinterpret_cast<const char*>(buffer.data());
}

}  // namespace

struct Regex::Code {
  pcre2_code* code = nullptr;
  pcre2_match_data* match_data = nullptr;
  ~Code() {
    pcre2_match_data_free(match_data);
    pcre2_code_free(code);
  }

  // Matches at or after `start`; true when there is a match, whose offsets are then in match_data.
  [[nodiscard]] bool match(std::string_view subject, std::size_t start, uint32_t options) const {
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                               start, options, match_data, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) throw std::runtime_error("pattern match failed: " + pcre2_message(rc));
    return true;
  }
};

Regex::Regex(std::string_view pattern, Lines lines, Units units)
    : _code(std::make_unique<Code>()) {
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  // Only "\n" ends a line, so "." also matches the "\r" of a "\r\n" ending.
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  uint32_t options = units == Units::characters ? PCRE2_UTF : 0;
  if (lines == Lines::multi) options |= PCRE2_MULTILINE;
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  _code->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                              &error_code, &error_offset, context);
  pcre2_compile_context_free(context);
  if (_code->code == nullptr) {
    throw std::invalid_argument("bad pattern " + std::string(pattern) + ": " +
                                pcre2_message(error_code));
  }
  // JIT makes whole-file passes cheap; the interpreter is a fine fallback where JIT is missing.
  std::ignore = pcre2_jit_compile(_code->code, PCRE2_JIT_COMPLETE);
  _code->match_data = pcre2_match_data_create_from_pattern(_code->code, nullptr);
}

Regex::~Regex() = default;

std::optional<std::vector<std::optional<std::string_view>>> Regex::search(std::string_view subject,
                                                                          std::size_t start) const {
  if (!_code->match(subject, start, 0)) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(_code->match_data);
  const uint32_t pairs = pcre2_get_ovector_count(_code->match_data);
  std::vector<std::optional<std::string_view>> groups;
  groups.reserve(pairs);
  for (uint32_t i = 0; i < pairs; ++i) {
    const PCRE2_SIZE from = ovector[std::size_t{2} * i];
    const PCRE2_SIZE to = ovector[std::size_t{2} * i + 1];
    if (from == PCRE2_UNSET) {
      groups.emplace_back(std::nullopt);
    } else {
      groups.emplace_back(subject.substr(from, to - from));
    }
  }
  return groups;
}

std::string Regex::replace_all(std::string_view subject, std::string_view replacement) const {
  std::string out;
  reserve_large(out, subject.size());
  std::size_t copied = 0;
  std::size_t start = 0;
  // The first match checks the whole subject for valid UTF-8; checking it again on every later
  // match would make a pass over a whole file quadratic.
  uint32_t options = 0;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(_code->match_data);
  const uint32_t pairs = pcre2_get_ovector_count(_code->match_data);
  while (start <= subject.size() && _code->match(subject, start, options)) {
    options = PCRE2_NO_UTF_CHECK;
    const std::size_t match_start = ovector[0];
    const std::size_t match_end = ovector[1];
    out.append(subject.substr(copied, match_start - copied));
    for (std::size_t i = 0; i < replacement.size(); ++i) {
      const char c = replacement[i];
      if (c == '\\' && i + 1 < replacement.size()) {
        const char next = replacement[++i];
        if (next >= '1' && next <= '9') {
          const auto group = static_cast<uint32_t>(next - '0');
          const std::size_t first = std::size_t{2} * group;
          if (group < pairs && ovector[first] != PCRE2_UNSET) {
            out.append(subject.substr(ovector[first], ovector[first + 1] - ovector[first]));
          }
          continue;
        }
        out += next;
        continue;
      }
      out += c;
    }
    copied = match_end;
    // An empty match moves on by one whole character so the loop always advances.
    start = copied;
    if (match_start == match_end) {
      if (start >= subject.size()) break;
      ++start;
      while (start < subject.size() &&
             (static_cast<unsigned char>(subject[start]) & 0xC0u) == 0x80u)
        ++start;
    }
  }
  out.append(subject.substr(copied));
  return out;
}

}  // namespace brevaki
