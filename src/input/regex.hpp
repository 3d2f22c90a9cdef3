#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevaki {

// A compiled PCRE2 pattern over UTF-8 text. "." matches any character but "\n" (a "\r" included);
// in multi-line mode "^" and "$" match at every line start and before every "\n".
class Regex {
 public:
  enum class Lines { single, multi };
  // What the pattern and the subjects are made of: UTF-8 text, or bytes, which a pattern needs that
  // finds a byte no UTF-8 text holds.
  enum class Units { characters, bytes };

  // Throws std::invalid_argument for a pattern that does not compile.
  explicit Regex(std::string_view pattern, Lines lines = Lines::single,
                 Units units = Units::characters);
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  ~Regex();

  // The groups of the first match at or after `start`: element 0 is the whole match, an unset group
  // is nothing. Returns nothing when there is no match.
  [[nodiscard]] std::optional<std::vector<std::optional<std::string_view>>> search(
      std::string_view subject, std::size_t start = 0) const;

  // Replaces every non-overlapping match; "\1" to "\9" in the replacement name groups, "\\" is a
  // backslash. Throws std::runtime_error for text that is not valid UTF-8.
  [[nodiscard]] std::string replace_all(std::string_view subject,
                                        std::string_view replacement) const;

 private:
  struct Code;
  std::unique_ptr<Code> _code;
};

}  // namespace brevaki
