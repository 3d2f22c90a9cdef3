#include "input/regex.hpp"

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
};

Regex::Regex(std::string_view pattern, Lines lines) : _code(std::make_unique<Code>()) {
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  // Only "\n" ends a line, so "." also matches the "\r" of a "\r\n" ending.
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  uint32_t options = PCRE2_UTF;
  if (lines == Lines::multi) options |= PCRE2_MULTILINE;
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  _code->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              options, &error_code, &error_offset, context);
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

std::optional<std::vector<std::optional<std::string_view>>> Regex::search(
    std::string_view subject, std::size_t start) const {
  const int rc = pcre2_match(_code->code, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                             subject.size(), start, 0, _code->match_data, nullptr);
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (rc < 0) throw std::runtime_error("pattern match failed: " + pcre2_message(rc));
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(_code->match_data);
  const uint32_t pairs = pcre2_get_ovector_count(_code->match_data);
  std::vector<std::optional<std::string_view>> groups;
  groups.reserve(pairs);
  for (uint32_t i = 0; i < pairs; ++i) {
    const PCRE2_SIZE from = ovector[2 * i];
    const PCRE2_SIZE to = ovector[2 * i + 1];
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
  std::size_t copied = 0;
  std::size_t start = 0;
  while (start <= subject.size()) {
    const auto groups = search(subject, start);
    if (!groups) break;
    const std::string_view whole = *(*groups)[0];
    const auto match_start = static_cast<std::size_t>(whole.data() - subject.data());
    out.append(subject.substr(copied, match_start - copied));
    for (std::size_t i = 0; i < replacement.size(); ++i) {
      const char c = replacement[i];
      if (c == '\\' && i + 1 < replacement.size()) {
        const char next = replacement[++i];
        if (next >= '1' && next <= '9') {
          const auto group = static_cast<std::size_t>(next - '0');
          if (group < groups->size() && (*groups)[group]) out.append(*(*groups)[group]);
          continue;
        }
        out += next;
        continue;
      }
      out += c;
    }
    copied = match_start + whole.size();
    // An empty match moves on by one whole character so the loop always advances.
    start = copied;
    if (whole.empty()) {
      if (start >= subject.size()) break;
      ++start;
      while (start < subject.size() && (static_cast<unsigned char>(subject[start]) & 0xC0u) == 0x80u)
        ++start;
    }
  }
  out.append(subject.substr(copied));
  return out;
}

}  // namespace brevaki
