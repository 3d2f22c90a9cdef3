/*
 * Cuts lines into views and offsets of the text passed in, copying nothing. Parameter lines and
 * continuation lines both get the end of their value from find_value_end, and value_holds_comment
 * puts the same question to a value before it is written, so writing and reading agree on what a
 * comment is.
 */
#include "ini/line_syntax.hpp"

#include "ini/text.hpp"

namespace brevaki::line_syntax {

namespace {

struct ValueEnd {
  std::size_t value_end;
  std::size_t comment_begin;
};

// A ";" starts a comment only where white space stands right before it, so that values such as
// "a;b" or a URL with ";" parameters keep their text.
ValueEnd find_value_end(std::string_view s, std::size_t begin) {
  std::size_t comment = s.size();
  for (std::size_t pos = find_in_line(s, ';', begin); pos != std::string_view::npos;
       pos = find_in_line(s, ';', pos + 1)) {
    // Looks at all of s before the ";", not only from begin on: in "k = ;c" the value would begin
    // at the ";" itself, and the space that makes it a comment belongs to the separator.
    if (pos > 0 && text::trailing_space(s.substr(0, pos)) > 0) {
      comment = pos;
      break;
    }
  }
  const std::string_view value = s.substr(begin, comment - begin);
  // For "k = v  ; c" with begin 4 the comment stands at 7, and two of the three bytes between are
  // white space, so the value ends at 5.
  return {begin + value.size() - text::trailing_space(value), comment};
}

}  // namespace

std::size_t ending_size(std::string_view line) {
  // Tested before the single characters, or "\r\n" would count as 1 and leave its "\r" in the
  // content.
  if (line.ends_with("\r\n")) return 2;
  if (line.ends_with('\n') || line.ends_with('\r')) return 1;
  return 0;
}

Header parse_header(std::string_view s) {
  const std::size_t close = s.find(']');
  if (close == std::string_view::npos) return {{}, HeaderProblem::no_closing_bracket};
  const std::string_view name = s.substr(1, close - 1);
  if (name.empty()) return {{}, HeaderProblem::empty_name};
  const std::string_view rest = text::trim_left(s.substr(close + 1));
  if (!rest.empty() && rest.front() != ';' && rest.front() != '#') {
    // The name is still reported with this problem, unlike with the two above.
    return {name, HeaderProblem::trailing_text};
  }
  return {name, HeaderProblem::none};
}

std::optional<ParamLayout> parse_param(std::string_view content) {
  const std::size_t delimiter = find_delimiter(content);
  if (delimiter == std::string_view::npos) return std::nullopt;
  return param_layout(content, delimiter);
}

ParamLayout param_layout(std::string_view content, std::size_t delimiter) {
  if (delimiter == std::string_view::npos) {
    const std::size_t name_begin = text::leading_space(content);
    // Trailing space is measured only behind name_begin. On blank content it would otherwise be
    // counted from both sides, and name_end would fall before name_begin.
    return {.name_begin = name_begin,
            .name_end = content.size() - text::trailing_space(content.substr(name_begin)),
            .value_begin = content.size(),
            .value_end = content.size(),
            .comment_begin = content.size(),
            .bare = true};
  }
  ParamLayout layout;
  const std::string_view before = content.substr(0, delimiter);
  layout.name_begin = text::leading_space(before);
  layout.name_end = delimiter - text::trailing_space(before.substr(layout.name_begin));
  layout.value_begin = delimiter + 1 + text::leading_space(content.substr(delimiter + 1));
  const ValueEnd end = find_value_end(content, layout.value_begin);
  layout.value_end = end.value_end;
  layout.comment_begin = end.comment_begin;
  return layout;
}

ParamLayout param_layout(std::string_view content) {
  return param_layout(content, find_delimiter(content));
}

std::string_view param_name(std::string_view content) {
  // Without a delimiter the npos count takes the whole content, so a bare name comes back whole.
  return text::trim(content.substr(0, find_delimiter(content)));
}

std::string_view continuation_text(std::string_view content) {
  const std::string_view text = text::trim_left(content);
  return text.substr(0, find_value_end(text, 0).value_end);
}

bool value_holds_comment(std::string_view value) {
  // Most values hold no ";" at all, and every value set or merged is asked about.
  if (value.find(';') == std::string_view::npos) return false;
  bool first = true;
  while (true) {
    const std::size_t size = first_line_size(value);
    const std::string_view text = text::trim_left(content(value.substr(0, size)));
    // Only the first line follows a separator that may end in white space; further lines are read
    // by continuation_text, which takes a leading ";" as text.
    if (first && text.starts_with(';')) return true;
    if (find_value_end(text, 0).comment_begin < text.size()) return true;
    // Stopping at the last line keeps value from running empty, so each round removes at least one
    // byte.
    if (size == value.size()) return false;
    value.remove_prefix(size);
    first = false;
  }
}

bool value_lines_change(std::string_view value) {
  const std::string_view kept = text::trim_right(value);
  if (kept.find('\r') != std::string_view::npos) return true;
  std::size_t line_feed = kept.find('\n');
  if (line_feed == std::string_view::npos) return false;
  // A blank first line is white space before the value's text, which is not kept anyway.
  const std::string_view first = kept.substr(0, line_feed);
  if (!text::is_blank(first) && text::trailing_space(first) > 0) return true;
  while (line_feed != std::string_view::npos) {
    // On the last line next is npos; the length is then larger than what remains, substr cuts it
    // to the end, and the loop stops.
    const std::size_t next = kept.find('\n', line_feed + 1);
    const std::string_view line = kept.substr(line_feed + 1, next - line_feed - 1);
    if (line.empty() || text::leading_space(line) > 0 || text::trailing_space(line) > 0) {
      return true;
    }
    line_feed = next;
  }
  return false;
}

}  // namespace brevaki::line_syntax
