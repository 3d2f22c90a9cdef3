#include "input/line_filter.hpp"

#include <algorithm>
#include <utility>

#include "state/run_state.hpp"
#include "ini/line_syntax.hpp"
#include "ini/text.hpp"

namespace brevaki {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

bool is_comment_start(char c) { return c == '#' || c == ';' || c == '%'; }

// The text of a line without its trailing white space and its line ending.
std::string_view content(std::string_view line) { return text::trim_right(line); }

// What replacing every match of section_match in the header by its group 1 leaves, worked out
// without the regular expression, which would cost more than the rest of the line's filtering.
// The leftmost match starts at the run of spaces and tabs before the first "[" that has a character
// other than "]" after it and a "]" further on; ".*" takes the rest of the line, so there is no
// second match. The pattern stays the definition: a unit test holds the two together.
std::string section_name(std::string_view header) {
  for (std::size_t open = header.find('['); open != std::string_view::npos;
       open = header.find('[', open + 1)) {
    if (open + 1 == header.size() || header[open + 1] == ']') continue;
    const std::size_t close = header.find(']', open + 2);
    // Without a "]" after this "[", there is none after a later one either.
    if (close == std::string_view::npos) break;
    std::size_t start = open;
    while (start > 0 && is_space_or_tab(header[start - 1])) --start;
    std::string name(header.substr(0, start));
    name.append(header.substr(open + 1, close - open - 1));
    return name;
  }
  return std::string(header);
}

// A line that carries the indentation marker: the text before the marker, then the moved
// indentation. Lines end in "\n" or in a lone "\r"; a "\r" right before the marker is the first half
// of a "\r\n" ending that the marker was put in front of, and belongs to the line.
std::string indented_line_pattern() {
  const std::string marker(indent_marker);
  return "(?:^|(?<=\r)(?!" + marker + "))((?:[^\r\n]|\r(?=" + marker + "))+)" + marker +
         "([^\r\n]*)<(?=\r|$)";
}

}  // namespace

LineFilter::LineFilter(LineSource& text_source, const IniOptions& options)
    : source(text_source),
      _ignoreindent(options.ignoreindent),
      _nospace(options.nospace),
      _space(options.space) {}

std::shared_ptr<const Regex> indented_line_regex() {
  return std::make_shared<Regex>(indented_line_pattern(), Regex::Lines::multi,
                                 Regex::Units::bytes);
}

const std::shared_ptr<const Regex>& LineFilter::replace_leading() const {
  if (!_replace_leading) _replace_leading = indented_line_regex();
  return _replace_leading;
}

const Regex& LineFilter::section_match() const {
  if (!_section_match) _section_match = std::make_unique<Regex>(R"([ \t]*\[([^]]+)\].*)");
  return *_section_match;
}

std::string_view LineFilter::readline() {
  _last_delimiter = delimiter_unknown;
  std::string_view line = source.readline();
  if (!bom) note_first_line(line);

  if (text::is_blank(line) || is_comment_start(line.front())) {
    open_value.close();
    return line;
  }

  if (is_space_or_tab(line.front()) && !_ignoreindent) return indented_line(line);

  const bool section_line = is_section_line(line);
  if (section_line) {
    last_section = section_name(content(line));
    open_value.close();
  } else {
    open_value.open(0);
    const std::size_t delimiter = line_syntax::find_delimiter(line);
    if (delimiter == std::string_view::npos) {
      line = complete_with_placeholder(line);
    } else if (_nospace || _space) {
      line = space_delimiter(line);
    } else if (!is_space_or_tab(line.front())) {
      _last_delimiter = delimiter;  // the line goes on as it is
    }
  }

  if (is_space_or_tab(line.front())) line = move_indentation(line);
  return line;
}

// Without "ignoreindent" an indented line keeps its indentation, and the document reads it by the
// continuation rule: a line that continues a value must reach it untouched, and so must an
// indented header or comment. An indented parameter line is one of its own, which the spacing
// options leave alone as they leave every indented line; only a bare name is completed.
std::string_view LineFilter::indented_line(std::string_view line) {
  const std::size_t indent = line_syntax::indentation(line);
  if (open_value.continued_by(indent)) return line;
  const std::size_t text_start = text::leading_space(line);
  const char first = line[text_start];
  if (is_comment_start(first) || first == '[') {
    open_value.close();
    return line;
  }
  open_value.open(indent);
  if (line_syntax::find_delimiter(line) == std::string_view::npos) {
    return complete_with_placeholder(line);
  }
  return line;
}

void LineFilter::note_first_line(std::string_view& line) {
  bom = line.starts_with(byte_order_mark);
  if (*bom) line.remove_prefix(byte_order_mark.size());
  if (line.empty()) {
#ifdef _WIN32
    windows_eol = true;
#else
    windows_eol = false;
#endif
  } else {
    // A byte comparison is enough: the byte before the last can only be "\r" when the last
    // character is a single byte, as "\n" is.
    windows_eol = line.size() >= 2 && line[line.size() - 2] == '\r';
  }
}

bool LineFilter::is_section_line(std::string_view line) const {
  if (_ignoreindent) {
    const std::size_t start = text::leading_space(line);
    return start < line.size() && line[start] == '[';
  }
  return line.front() == '[';
}

std::string_view LineFilter::complete_with_placeholder(std::string_view line) {
  has_bare_names = true;
  // The line is still the source's own, never a view into _line. The separator is already the one
  // the spacing options ask for: no pattern may read the placeholder, which is not UTF-8.
  const std::string_view name = content(line);
  _line.assign(name);
  _line += _nospace ? "=" : " = ";
  _line += no_arg;
  // The line keeps its own ending, and the white space after the name: write-back only takes out
  // the separator and the placeholder, so anything else left out here would change a line that no
  // operation touched. Behind the placeholder the white space is no part of the value. A last line
  // without an ending gets "\n", as every last line does on write-back.
  const std::size_t ending = line_syntax::ending_size(line);
  _line += line.substr(name.size(), line.size() - ending - name.size());
  _line += ending == 0 ? std::string_view("\n") : line.substr(line.size() - ending);
  return _line;
}

std::string_view LineFilter::space_delimiter(std::string_view line) {
  // A ";" starts a comment only after white space: respacing a line whose value begins with one
  // would turn an empty value and its comment into a value, or a value into a comment.
  std::size_t value = line_syntax::find_delimiter(line) + 1;
  while (value < line.size() && is_space_or_tab(line[value])) ++value;
  if (value < line.size() && line[value] == ';') return line;
  // The result is built apart before it replaces _line, which `line` may point into.
  if (!_delimiter_spacing) {
    _delimiter_spacing = std::make_unique<Regex>(R"((.*?)[ \t]*([:=])[ \t]*(.*))");
  }
  _line = _delimiter_spacing->replace_all(line, _nospace ? R"(\1\2\3)" : R"(\1 \2 \3)");
  return _line;
}

std::string_view LineFilter::move_indentation(std::string_view line) {
  indented = true;
  // The line is not blank, so text follows its leading run of spaces and tabs. The rest runs to the
  // "\n", so the "\r" of a "\r\n" ending stays with the text, before the marker.
  std::size_t text_start = 0;
  while (text_start < line.size() && is_space_or_tab(line[text_start])) ++text_start;
  const std::string_view indent = line.substr(0, text_start);
  const std::size_t line_feed = std::min(line.find('\n', text_start), line.size());
  std::string_view rest = line.substr(text_start, line_feed - text_start);
  std::string_view ending = line.substr(line_feed);
  // A lone "\r" stays the line's ending, behind the marker: in front of it, it would become the
  // first half of a "\r\n" once the document puts a line feed after the line.
  if (ending.empty() && rest.ends_with('\r')) {
    rest.remove_suffix(1);
    ending = line.substr(line.size() - 1);
  }

  const auto known = section_indents.find(last_section);
  if (known == section_indents.end()) {
    section_indents.emplace(last_section, indent);
  } else {
    known->second.assign(indent);
  }

  std::string moved;
  moved.reserve(line.size() + indent_marker.size() + 1);
  moved.append(rest).append(indent_marker).append(indent).append("<").append(ending);
  _line = std::move(moved);
  return _line;
}

std::string_view AddDefaultSection::readline() {
  if (first) {
    first = false;
    return "[DEFAULT]";
  }
  return LineFilter::readline();
}

}  // namespace brevaki
