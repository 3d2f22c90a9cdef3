#include "input/line_filter.hpp"

#include <algorithm>
#include <utility>

#include "ini/line_syntax.hpp"
#include "ini/text.hpp"

namespace brevaki {

namespace {

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

LineFilter::LineFilter(LineSource& text_source, const IniOptions& options)
    : source(text_source),
      _ignoreindent(options.ignoreindent),
      _nospace(options.nospace),
      _space(options.space) {}

std::string_view LineFilter::readline() {
  _last_delimiter = delimiter_unknown;
  std::string_view line = source.readline();
  if (!bom) note_first_line(line);

  if (text::is_blank(line)) {
    open_value.close();
    return line;
  }
  // Without "ignoreindent" an indented line is read by the continuation rule: a line that
  // continues a value, an indented header or comment and an indented parameter line of its own all
  // reach the document as they are, and the spacing options leave every indented line alone.
  // Under it every line reads as if it stood in the first column.
  const bool indented = is_space_or_tab(line.front());
  const bool by_indentation = indented && !_ignoreindent;
  const std::size_t indent = by_indentation ? line_syntax::indentation(line) : 0;
  if (by_indentation && open_value.continued_by(indent)) return line;

  const char first = line[text::leading_space(line)];
  if (line_syntax::is_comment_start(first) || first == '[') {
    open_value.close();
    return line;
  }
  open_value.open(indent);
  const std::size_t delimiter = line_syntax::find_delimiter(line);
  if (delimiter == std::string_view::npos) {
    has_bare_names = true;
  } else if (!by_indentation && (_nospace || _space)) {
    return space_delimiter(line);
  } else if (!indented) {
    _last_delimiter = delimiter;  // the line goes on as it is
  }
  return line;
}

std::string_view LineFilter::ready_lines(ReadyUse use) {
  if (!bom) return {};
  if (use == ReadyUse::keep && (_nospace || _space)) return {};
  return source.ready_lines(use);
}

// The document reads the lines passed over by the continuation rule the filter follows, so the
// value it leaves open is the one the filter would have.
void LineFilter::pass(std::size_t size, const line_syntax::OpenValue& open, bool bare_name) {
  source.pass(size, open, bare_name);
  open_value = open;
  if (bare_name) has_bare_names = true;
}

void LineFilter::note_first_line(std::string_view& line) {
  bom = line.starts_with(line_syntax::byte_order_mark);
  if (*bom) line.remove_prefix(line_syntax::byte_order_mark.size());
  // A byte comparison is enough: the byte before the last can only be "\r" when the last
  // character is a single byte, as "\n" is.
  windows_eol = line.size() >= 2 && line.back() == '\n' && line[line.size() - 2] == '\r';
}

std::string_view LineFilter::space_delimiter(std::string_view line) {
  // A ";" starts a comment only after white space: respacing a line whose value begins with one
  // would turn an empty value and its comment into a value, or a value into a comment.
  const std::size_t delimiter = line_syntax::find_delimiter(line);
  std::size_t value = delimiter + 1;
  while (value < line.size() && is_space_or_tab(line[value])) ++value;
  if (value < line.size() && line[value] == ';') return line;
  std::size_t name_end = delimiter;
  while (name_end > 0 && is_space_or_tab(line[name_end - 1])) --name_end;
  // A line without a name is refused as it stands; respaced, it would begin with white space.
  if (name_end == 0) return line;
  // Built apart before it replaces _line, which `line` may point into.
  std::string spaced(line.substr(0, name_end));
  if (!_nospace) spaced += ' ';
  spaced += line[delimiter];
  if (!_nospace) spaced += ' ';
  spaced.append(line.substr(value));
  // A line spaced as asked already stays the text's own view.
  if (spaced == line) return line;
  _line = std::move(spaced);
  return _line;
}

}  // namespace brevaki
