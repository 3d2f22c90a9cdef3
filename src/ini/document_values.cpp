// Reading values out of parameter lines and writing values into them, keeping the spacing a line
// was written with.
//
// Values that cannot be written so that they read back the same: a line feed (or a carriage return)
// in a value starts a continuation line; white space around the text of any line of the value does
// not come back (read_back gives what does); a line after a line feed that is blank would be a
// blank line and is left out; a ";" at the start of the value or after white space reads as a
// comment. Neither do names with "=", ":", a line break or white space at either end, nor section
// names with "]" or a line break.

#include <cstdint>
#include <deque>
#include <span>
#include <string>

#include "ini/document_impl.hpp"
#include "ini/text.hpp"

namespace brevaki {

using ini_document_records::Line;
using ini_document_records::LineKind;
using ini_document_records::npos;
using ini_document_records::Removal;

using ini_document_records::ValueLines;
using ini_document_records::without_cr;

// The value of parameter line i: a view into the line when the value has no continuation lines,
// else put together in `scratch`.
std::string_view IniDocument::Impl::value_view(std::uint32_t i, std::string& scratch) const {
  const std::string_view content = lines[i].content();
  const line_syntax::ParamLayout layout = line_syntax::param_layout(content);
  const std::string_view first =
      layout.bare ? bare_name_value
                  : content.substr(layout.value_begin, layout.value_end - layout.value_begin);
  const std::uint32_t next = lines[i].next;
  if (next == npos || lines[next].kind != LineKind::continuation) return first;
  scratch.assign(first);
  for (std::uint32_t j = next; j != npos && lines[j].kind == LineKind::continuation;
       j = lines[j].next) {
    if (!lines[j].live()) continue;
    scratch += '\n';
    scratch += line_syntax::continuation_text(lines[j].content());
  }
  return scratch;
}

std::string IniDocument::Impl::value_of(std::uint32_t i) const {
  std::string scratch;
  return std::string(value_view(i, scratch));
}

// Writes the value's further lines as continuation lines after line `after` and returns the last
// line written (or `after`). They stand one space deeper than the parameter's line, which has
// `param_indent`: only a deeper line continues a value.
std::uint32_t IniDocument::Impl::write_continuations(std::uint32_t after,
                                                     std::span<const std::string_view> parts,
                                                     std::uint32_t section,
                                                     std::string_view param_indent) {
  for (const std::string_view part : parts) {
    if (text::is_blank(part)) continue;
    std::string line(param_indent);
    line += ' ';
    line += part;
    line += '\n';
    after = insert_after(after, line, LineKind::continuation, section);
  }
  return after;
}

// An empty value leaves one run of white space between the delimiter and the comment. Its last
// character is taken for the comment's and the rest for the separator's, which is how
// rewrite_param empties a value, so that emptying a value and setting it again gives the line
// back; where that leaves the separator bare after the delimiter though it has white space
// before it ("k = ; c"), the run is the separator's.
IniDocument::Impl::Spacing IniDocument::Impl::spacing_of(std::string_view content,
                                                         const line_syntax::ParamLayout& layout) {
  const bool empty_before_comment =
      layout.value_begin == layout.comment_begin && layout.comment_begin < content.size();
  if (!empty_before_comment) {
    std::string_view prefix = content.substr(0, layout.value_begin);
    // A carriage return inside the line (a source other than a text can hand one over) ends the
    // separator that the line was written with.
    prefix = prefix.substr(0, prefix.find('\r', layout.name_end));
    return {without_cr(prefix),
            without_cr(content.substr(layout.value_end, layout.comment_begin - layout.value_end))};
  }
  const std::size_t delimiter = line_syntax::find_delimiter(content);
  std::string separator = without_cr(content.substr(0, delimiter + 1));
  const std::string run =
      without_cr(content.substr(delimiter + 1, layout.value_begin - delimiter - 1));
  const std::size_t last = last_character(run);
  if (last == 0 && layout.name_end < delimiter) return {separator + run, " "};
  return {separator + run.substr(0, last), run.substr(last)};
}

// Where the last UTF-8 character of a non-empty text begins.
std::size_t IniDocument::Impl::last_character(std::string_view s) {
  std::size_t pos = s.size() - 1;
  while (pos > 0 && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

// Gives line i the text `first` and the value's further lines as its continuation lines, in
// place of those it had.
void IniDocument::Impl::replace_lines(std::uint32_t i, const std::string& first,
                                      std::span<const std::string_view> more) {
  const std::uint32_t section = lines[i].section;
  set_text(i, first);
  bool holds_anchor = sections[section].anchor == i;
  for (std::uint32_t j = lines[i].next; j != npos && lines[j].kind == LineKind::continuation;
       j = lines[j].next) {
    holds_anchor = holds_anchor || sections[section].anchor == j;
    remove(j, Removal::edit);
  }
  const std::uint32_t last =
      write_continuations(i, more, section, first.substr(0, line_syntax::indentation(first)));
  if (holds_anchor) sections[section].anchor = last;
}

// The line keeps its separator and comment. White space around the value's first line is not
// written where it would join them: their spacing comes from the line, and what a value brought
// along would add to it on every run.
void IniDocument::Impl::rewrite_param(std::uint32_t i, std::string_view value) {
  const std::string_view content = lines[i].content();
  // A bare name has no separator to keep, and becoming one it keeps none.
  const std::optional<line_syntax::ParamLayout> parsed = line_syntax::parse_param(content);
  if (!parsed || is_bare_name_value(value)) {
    reset_param(i, value);
    return;
  }
  const line_syntax::ParamLayout layout = *parsed;
  const bool has_comment = layout.comment_begin < content.size();
  const ValueLines parts(value);
  const std::string_view first =
      has_comment ? text::trim(parts.first()) : text::trim_left(parts.first());
  const Spacing spacing = spacing_of(content, layout);
  // An empty value before a comment keeps the line's spacing, which a respaced line would lose
  // to the comment; an indented line is one that the spacing options leave alone.
  const bool respaced = respace == Respace::yes && !(first.empty() && has_comment) &&
                        content.front() != ' ' && content.front() != '\t';
  std::string line = respaced ? respaced_separator(content) : spacing.separator;
  line.reserve(content.size() + first.size() + 2);
  line += first;
  if (has_comment) {
    const std::string_view before = spacing.before_comment;
    if (before.empty()) {
      line += ' ';
    } else if (first.empty()) {
      line += before.substr(last_character(before));
    } else {
      line += before;
    }
    line += without_cr(content.substr(layout.comment_begin));
  }
  line += '\n';
  replace_lines(i, line, parts.further());
}

// The text up to the value with the standard separator: the spaces and tabs around the first
// delimiter give way to it.
std::string IniDocument::Impl::respaced_separator(std::string_view content) const {
  const std::size_t delimiter = line_syntax::find_delimiter(content);
  std::size_t name_end = delimiter;
  while (name_end > 0 && (content[name_end - 1] == ' ' || content[name_end - 1] == '\t')) {
    --name_end;
  }
  std::string separator(content.substr(0, name_end));
  if (delimiters == Delimiters::spaced) separator += ' ';
  separator += content[delimiter];
  if (delimiters == Delimiters::spaced) separator += ' ';
  return separator;
}

// A new parameter line in the arena: the indentation, the name, then as
// append_separator_and_value.
std::string_view IniDocument::Impl::new_param_line(std::string_view indent, std::string_view name,
                                                   std::string_view first_value_line) {
  if (first_value_line == bare_name_value) return arena.join({indent, name, "\n"});
  const std::string_view value = text::trim_left(first_value_line);
  return arena.join({indent, name, delimiters == Delimiters::spaced ? " = " : "=",
                     value.starts_with(';') ? " " : "", value, "\n"});
}

// The standard separator, the first line of a value without its leading white space, and the line
// ending; a bare name's line ends after the name. A value that begins with ";" is refused before it
// reaches the document; were one written, the space in front keeps it from reading as a comment.
void IniDocument::Impl::append_separator_and_value(std::string& line,
                                                   std::string_view first_value_line) const {
  if (first_value_line == bare_name_value) {
    line += '\n';
    return;
  }
  const std::string_view value = text::trim_left(first_value_line);
  line += delimiters == Delimiters::spaced ? " = " : "=";
  if (value.starts_with(';')) line += ' ';
  line += value;
  line += '\n';
}

// The line afresh: its indentation and name, the standard separator and the value; its comment
// goes. The indentation stays, or the lines below that were parameters of their own could read as
// its continuation.
void IniDocument::Impl::reset_param(std::uint32_t i, std::string_view value) {
  const ValueLines parts(value);
  const std::string_view content = lines[i].content();
  std::string line(content.substr(0, line_syntax::indentation(content)));
  line += param_name_of(i);
  append_separator_and_value(line, parts.first());
  replace_lines(i, line, parts.further());
}

// The name of which a comment line comments out an assignment: behind its comment character,
// what a parameter line holds before its delimiter. Nothing for a comment of any other form: "#
// name" alone is prose as often as it is a bare name.
std::optional<std::string_view> IniDocument::Impl::commented_name(std::string_view content) {
  std::string_view rest = text::trim_left(content);
  rest.remove_prefix(1);  // the comment character
  const std::optional<line_syntax::ParamLayout> layout = line_syntax::parse_param(rest);
  if (!layout || layout->name_begin == layout->name_end) return std::nullopt;
  return rest.substr(layout->name_begin, layout->name_end - layout->name_begin);
}

// The first comment line of an indexed section that comments out an assignment of the key, or
// npos.
std::uint32_t IniDocument::Impl::commented_assignment(std::uint32_t section,
                                                      std::string_view key) const {
  std::uint32_t found = npos;
  std::string scratch;
  for_each_block_line(section, [&](std::uint32_t i) {
    const Line& line = lines[i];
    if (found != npos || line.kind != LineKind::comment || !line.live()) return;
    const std::optional<std::string_view> name = commented_name(line.content());
    if (name && key_of(*name, scratch) == key) found = i;
  });
  return found;
}

// Makes comment line i the line of a parameter the section lacks, written as add_param writes a
// new one, indented as the section's parameters are. No continuation line follows a comment, so
// the value's further lines go right below.
void IniDocument::Impl::uncomment(std::uint32_t i, std::uint32_t section, std::string_view name,
                                  std::string_view value) {
  const ValueLines parts(value);
  const std::string_view indent = sections[section].param_indent;
  std::string line(indent);
  line += name;
  append_separator_and_value(line, parts.first());
  uncommented.emplace(i, lines[i].text());
  set_text(i, line);
  lines[i].kind = LineKind::param;
  lines[i].section = section;
  index_param(i, section, param_name_of(i));
  write_continuations(i, parts.further(), section, indent);
  // The comment may have stood below the section's last parameter, or the section had none.
  sections[section].anchor = last_param_line(section);
}

bool IniDocument::Impl::uncomment_first(std::uint32_t section, const Key& key,
                                        std::string_view value) {
  const std::uint32_t line = commented_assignment(section, key.text);
  if (line == npos) return false;
  // A view into the comment's old text, which stays in the arena or the loaded text.
  const std::string_view spelled = *commented_name(lines[line].content());
  uncomment(line, section, spelled, value);
  return true;
}

std::uint32_t IniDocument::Impl::last_param_line(std::uint32_t section) const {
  std::uint32_t last = npos;
  for_each_block_line(section, [&](std::uint32_t i) {
    const Line& line = lines[i];
    if (line.live() && (line.kind == LineKind::param || line.kind == LineKind::continuation)) {
      last = i;
    }
  });
  return last;
}

std::uint32_t IniDocument::Impl::insertion_point(std::uint32_t section) {
  Section& s = sections[section];
  if (s.anchor != npos && !lines[s.anchor].live()) s.anchor = last_param_line(section);
  if (s.anchor != npos) return s.anchor;
  if (s.last_header == npos) {
    add_header(section, insert_after(default_insert_after, arena.join({default_header, "\n"}),
                                     LineKind::header, 0));
  }
  return s.last_header;
}

void IniDocument::Impl::add_param(std::uint32_t section, std::string_view name, const Key& key,
                                  std::string_view value) {
  const std::uint32_t after = insertion_point(section);
  sections[section].anchor =
      insert_param(after, section, name, sections[section].param_indent, value);
  const std::uint32_t i = lines[after].next;
  // The line reads back under the key looked up, unless the name holds a delimiter or white space
  // at either end.
  if (param_name_of(i) == name) {
    index_param(i, section, key);
  } else {
    index_param(i, section, param_name_of(i));
  }
}

std::uint32_t IniDocument::Impl::insert_occurrence(std::uint32_t after, std::uint32_t model,
                                                   std::string_view value) {
  const std::string_view content = lines[model].content();
  const line_syntax::ParamLayout layout = line_syntax::param_layout(content);
  const std::string_view indent = content.substr(0, line_syntax::indentation(content));
  const ValueLines parts(value);
  const std::string_view first = text::trim_left(parts.first());
  const std::uint32_t section = lines[model].section;
  // The model's separator is its own only around a value: an empty value gives its spacing to a
  // comment, and a value that begins with ";" needs the standard one. Those lines are written as
  // new ones are, with the model's indentation and name.
  if (layout.value_begin == layout.value_end || first.empty() || first.starts_with(';') ||
      is_bare_name_value(value)) {
    return insert_param(after, section,
                        content.substr(layout.name_begin, layout.name_end - layout.name_begin),
                        indent, value);
  }
  const std::uint32_t i = link_after(after, Line{.section = section, .kind = LineKind::param});
  std::string line = spacing_of(content, layout).separator;
  line += first;
  line += '\n';
  set_text(i, line);
  return write_continuations(i, parts.further(), section, indent);
}

std::uint32_t IniDocument::Impl::insert_param(std::uint32_t after, std::uint32_t section,
                                              std::string_view name, std::string_view indent,
                                              std::string_view value) {
  const ValueLines parts(value);
  const std::uint32_t i = link_after(after, Line{.section = section, .kind = LineKind::param});
  set_stored_text(i, new_param_line(indent, name, parts.first()));
  return write_continuations(i, parts.further(), section, indent);
}

Items IniDocument::Impl::items_of(std::uint32_t section) {
  Items items;
  visit_items(section, [&](std::string_view name, std::string_view value) {
    items.emplace_back(std::string(name), std::string(value));
  });
  return items;
}

namespace ini_document_records {

// One library search per character: string_view::find_first_of calls memchr for every byte it
// passes, and every value set is asked.
bool has_line_break(std::string_view value) {
  return value.find('\n') != std::string_view::npos || value.find('\r') != std::string_view::npos;
}

std::vector<std::string_view> value_lines(std::string_view value) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t pos = value.find_first_of("\r\n"); pos != std::string_view::npos;
       pos = value.find_first_of("\r\n", start)) {
    out.push_back(value.substr(start, pos - start));
    start = pos + (value.substr(pos, 2) == "\r\n" ? 2 : 1);
  }
  out.push_back(value.substr(start));
  return out;
}

ValueLines::ValueLines(std::string_view value) : _first(value) {
  if (!has_line_break(value)) return;
  _all = value_lines(value);
  _first = _all.front();
}

std::string read_back(std::string_view value) {
  const std::vector<std::string_view> parts = value_lines(value);
  std::string out(line_syntax::continuation_text(parts.front()));
  for (std::size_t k = 1; k < parts.size(); ++k) {
    if (text::is_blank(parts[k])) continue;
    out += '\n';
    out += line_syntax::continuation_text(parts[k]);
  }
  return out;
}

bool reads_back_as(std::string_view value, std::string_view current) {
  if (!has_line_break(value)) {
    return line_syntax::continuation_text(value) == current;
  }
  return read_back(value) == current;
}

}  // namespace ini_document_records

}  // namespace brevaki
