// Reading a source into lines, and splitting a segment into the lines it was loaded from.
//
// Line kinds and edge cases decided here:
// - A line that begins with space or tab right after a parameter or continuation line continues
//   that value when it is indented deeper than the parameter's own line (line_syntax::OpenValue).
//   Any other line that begins with white space is read as if it stood in the first column (a
//   comment, a header or a parameter), keeping its bytes.
// - A blank line ends a value: a continuation line after it has nothing to continue.
// - A header may be followed by white space and a ";" or "#" comment. "[]", "[name" and "[name] x"
//   are ParseErrors, as are a line without "=" or ":" and a parameter line without a name.
// - A byte-order mark at the start of the text is kept apart from the first line and written first,
//   so that it stays the text's first bytes when a line is put above the first line or the first
//   line is removed; a source that takes the mark out itself keeps it. Elsewhere U+FEFF is an
//   ordinary character.
// - An edit never lets a line that begins with space or tab, and stood where it continued nothing,
//   come to follow a value's last line: writing puts an empty line between them (write_lines).
// - When the loaded text ends with a line ending, an end line follows its last line: the empty last
//   line that the final line ending opens. It holds no text. create_section puts two empty lines
//   before a new header, of which write-back takes one line feed away, so that every new section
//   stands one blank line below the text above it; the end line serves as the first of the two.
//   Where the text above already ends in a blank line, writing leaves one of the two out, so that
//   no second blank line piles up there.
//

#include <algorithm>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "ini/document_impl.hpp"
#include "ini/failures.hpp"
#include "ini/text.hpp"

namespace brevaki {

using ini_document_records::Line;
using ini_document_records::LineKind;
using ini_document_records::npos;
using ini_document_records::Removal;

namespace {

// A message is one line: a carriage return that the filter left inside a line is left out.
std::string line_message(std::size_t number, std::string_view problem, std::string_view content) {
  return "line " + std::to_string(number) + ": " + std::string(problem) + ": " +
         ini_document_records::without_cr(content);
}

[[noreturn]] void reject_line(std::size_t number, std::string_view problem,
                              std::string_view content) {
  throw ParseError(line_message(number, problem, content));
}

// Apart from check_param, which every parameter line passes: the lines that pass then cost no
// stack frame for the message that they never need.
[[noreturn]] [[gnu::noinline]] void reject_param(std::string_view content, bool nameless,
                                                 std::size_t number) {
  if (nameless) reject_line(number, "parameter without a name", content);
  throw MissingSectionHeader(
      line_message(number, "parameter before the first section header", content));
}

// The kind of a line, given the value that the lines above left open, which it updates; a
// parameter line is checked here, a header when it is opened. `delimiter` comes in as where the
// content's first "=" or ":" stands when the source knows, and leaves as where it stands on a
// parameter line.
// Inlined into pass_over, whose loop runs it on nearly every line of a large file that a query
// reads. Loading only checks a parameter line; its name is indexed, and its value cut out, when its
// section is asked for. The name is empty when nothing but the white space that the content
// begins with (`indent` bytes) stands before the delimiter. Returns where the delimiter stands.
[[gnu::always_inline]] inline std::size_t check_param(std::string_view content, std::size_t indent,
                                                      std::uint32_t section, std::size_t number,
                                                      std::size_t known_delimiter) {
  const std::size_t delimiter = known_delimiter == LineSource::delimiter_unknown
                                    ? line_syntax::find_delimiter(content)
                                    : known_delimiter;
  // A line without a delimiter is a bare name, a name alone.
  const bool nameless = delimiter != std::string_view::npos && indent >= delimiter;
  if (nameless || section == npos) reject_param(content, nameless, number);
  return delimiter;
}

// File-private, so that it is inlined into pass_over's loop, which runs it on nearly every line of
// a large file that a query reads.
[[gnu::always_inline]] inline LineKind classify(std::string_view content,
                                                line_syntax::OpenValue& open,
                                                Indentation indentation, std::uint32_t section,
                                                std::size_t number, std::size_t& delimiter) {
  const std::size_t indent = text::leading_space(content);
  if (indent == content.size()) {
    open.close();
    return LineKind::blank;
  }
  // Spaces and tabs alone count for the continuation rule; most lines begin with neither.
  const std::size_t line_indent = indent == 0 ? 0 : line_syntax::indentation(content);
  if (indentation == Indentation::continues_values && open.continued_by(line_indent)) {
    return LineKind::continuation;
  }
  open.close();
  const char first = content[indent];
  if (line_syntax::is_comment_start(first)) return LineKind::comment;
  if (first == '[') return LineKind::header;
  delimiter = check_param(content, indent, section, number, delimiter);
  open.open(line_indent);
  return LineKind::param;
}

// The name of the section that a header line opens. Throws ParseError for a line that is no header.
std::string_view header_name(std::string_view content, std::size_t number) {
  const line_syntax::Header header = line_syntax::parse_header(text::trim_left(content));
  switch (header.problem) {
    case line_syntax::HeaderProblem::none:
      break;
    case line_syntax::HeaderProblem::no_closing_bracket:
      reject_line(number, "section header without \"]\"", content);
    case line_syntax::HeaderProblem::empty_name:
      reject_line(number, "section header without a name", content);
    case line_syntax::HeaderProblem::trailing_text:
      reject_line(number, "text after a section header", content);
  }
  return header.name;
}

// Cuts the text into lines where the sources do and classifies each as the load does, in one step
// a line, calling visit(line, content, kind, delimiter) until it returns false; returns where the
// line it refused begins, or the text's size. `number` is the line number before the text's first.
template <class Visit>
std::size_t walk_lines(std::string_view text, line_syntax::OpenValue& open, Indentation indentation,
                       std::uint32_t section, std::size_t number, const Visit& visit) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t pos = 0;
  while (pos < size) {
    const std::size_t at = line_syntax::line_break(text, pos);
    std::size_t end = at == size ? at : at + 1;
    if (end < size && data[at] == '\r' && data[end] == '\n') ++end;
    ++number;
    if (end - pos > UINT32_MAX) reject_line(number, "line longer than 4 GiB", {});
    const std::string_view content(data + pos, at - pos);
    std::size_t delimiter = LineSource::delimiter_unknown;
    const LineKind kind = classify(content, open, indentation, section, number, delimiter);
    if (!visit(std::string_view(data + pos, end - pos), content, kind, delimiter)) return pos;
    pos = end;
  }
  return size;
}

bool keeps_section(const KeptLines& kept, std::string_view name) {
  return kept.all || name == default_section ||
         std::find(kept.sections.begin(), kept.sections.end(), name) != kept.sections.end();
}

}  // namespace

void IniDocument::Impl::read(LineSource& source, const KeptLines& kept, HeaderInFront header) {
  text = source.text();
  // Where nobody asks about the sections whose lines are not kept, their headers are checked, and
  // neither kept nor taken into the section index, which a large text would fill with tens of
  // thousands of names.
  const bool others_listed = kept.all || kept.other_sections;
  const KeptLines* const headers_passed = others_listed ? nullptr : &kept;
  bool keeping = true;  // the lines of the current section are kept
  std::uint32_t section = npos;
  line_syntax::OpenValue open;
  bool seen_header = false;
  std::size_t number = 0;
  std::uint32_t segment = npos;  // the segment that the next line may join
  bool may_join = false;         // the last record is a header from the text, or that segment
  if (header == HeaderInFront::added) {
    const std::uint32_t added = keep_line(std::string(default_header) + "\n", false);
    lines[added].kind = LineKind::header;
    lines[added].origin = ini_document_records::HeaderOrigin::load;
    section = open_header(added, 0);
    seen_header = true;
  }
  for (;;) {
    if (keeping && may_join) join_ready_lines(source, open, section, number, segment);
    std::string_view line = source.readline();
    if (line.empty()) break;
    ++number;
    if (number == 1 && source.hands_out_byte_order_mark() &&
        line.starts_with(line_syntax::byte_order_mark)) {
      byte_order_mark = true;
      line.remove_prefix(line_syntax::byte_order_mark.size());
      if (line.empty()) continue;
    }
    if (number == 1) begins_with_empty_line = line_syntax::content(line).empty();
    if (line.size() > UINT32_MAX) reject_line(number, "line longer than 4 GiB", {});
    // The source's delimiter stands where it stands in the line: no byte-order mark came off it.
    const std::size_t delimiter =
        number == 1 ? LineSource::delimiter_unknown : source.last_delimiter();
    const LineKind kind = kind_of(line_syntax::content(line), open, section, number, delimiter);
    const bool from_text = in_text(line);
    if (kind == LineKind::header && !others_listed &&
        !keeps_section(kept, header_name(line_syntax::content(line), number))) {
      section = unlisted_section;
      keeping = false;
      seen_header = true;
      segment = npos;
      may_join = false;
      pass_over(source, open, section, number, headers_passed);
      continue;
    }
    if (kind == LineKind::header) {
      const std::uint32_t i = keep_line(line, from_text);
      lines[i].kind = kind;
      const std::size_t known_sections = sections.size();
      section = open_header(i, number);
      if (sections.size() > known_sections) {
        sections[section].lines_kept = keeps_section(kept, sections[section].name);
      }
      keeping = sections[section].lines_kept;
      seen_header = true;
      segment = npos;
      may_join = from_text;
      if (!keeping) pass_over(source, open, section, number, headers_passed);
      continue;
    }
    if (!keeping) {
      pass_over(source, open, section, number, headers_passed);
      continue;
    }
    if (may_join && from_text && joins(segment, line)) {
      if (segment == npos) {
        segment = keep_line(line, true);
      } else {
        lines[segment].size += static_cast<std::uint32_t>(line.size());
      }
      lines[segment].kind = LineKind::segment;
      lines[segment].section = section;
      lines[segment].last_kind = kind;
      continue;
    }
    // Anything but a header breaks the segment for good: a segment that followed another could
    // begin with a continuation line.
    may_join = false;
    const std::uint32_t i = keep_line(line, from_text);
    lines[i].kind = kind;
    if (kind == LineKind::param || kind == LineKind::continuation) lines[i].section = section;
    if (!seen_header) default_insert_after = i;
  }
  loaded = lines.size();
  if (tail != npos && lines[tail].has_ending()) link_after(tail, Line{.kind = LineKind::end});
}

// Whether the line can join the segment (npos: start one) so that splitting the segment again
// gives the lines that were loaded: a text buffer never hands out a lone "\r" ending and then a
// line that begins with "\n", which would split as one "\r\n" ending, but another source may.
bool IniDocument::Impl::joins(std::uint32_t segment, std::string_view line) const {
  if (segment == npos) return true;
  const Line& joined = lines[segment];
  return joined.size <= UINT32_MAX - line.size() &&
         !(joined.data[joined.size - 1] == '\r' && line.front() == '\n');
}

std::uint32_t IniDocument::Impl::keep_line(std::string_view line, bool from_text) {
  const std::string_view stored = from_text ? line : arena.copy(line);
  return link_after(tail, Line{stored.data(), static_cast<std::uint32_t>(stored.size())});
}

// Passes over the lines that the source has ready, up to the next header, in a section whose lines
// are not kept: each is cut and classified in one step, where through readline every line would
// pass each layer between the file and the document (a query of one section of a large file reads
// nearly all of its lines so). The kinds, the checks, their messages and the line numbers are those
// of the lines the load reads one by one; the source learns what it would have noted of them.
// Where `headers_passed` is given, the headers of the sections that it neither keeps nor lists are
// checked and passed over too.
void IniDocument::Impl::pass_over(LineSource& source, line_syntax::OpenValue& open,
                                  std::uint32_t section, std::size_t& number,
                                  const KeptLines* headers_passed) const {
  bool bare_name = false;
  const std::size_t passed =
      walk_lines(source.ready_lines(LineSource::ReadyUse::pass_over), open, indentation, section,
                 number,
                 [&](std::string_view /*line*/, std::string_view content, LineKind kind,
                     std::size_t delimiter) {
                   // A header is left to the load, which opens it, unless it opens a section that
                   // the load neither keeps nor lists; classifying it closed the value as reading
                   // it again will.
                   if (kind == LineKind::header &&
                       (headers_passed == nullptr ||
                        keeps_section(*headers_passed, header_name(content, number + 1)))) {
                     return false;
                   }
                   if (kind == LineKind::param && delimiter == std::string_view::npos) {
                     bare_name = true;
                   }
                   ++number;
                   return true;
                 });
  source.pass(passed, open, bare_name);
}

// Joins the lines that the source has ready, up to the next header, to the segment that follows
// the header just read (npos: starts it), each cut and classified in the one step that passing over
// lines takes: a section that the load keeps is most of a text that is edited or listed whole, and
// readline would hand each of its lines through every layer between the text and the document. The
// segment and what the source learns are those that reading the lines one by one gives.
void IniDocument::Impl::join_ready_lines(LineSource& source, line_syntax::OpenValue& open,
                                         std::uint32_t section, std::size_t& number,
                                         std::uint32_t& segment) {
  const std::string_view ready = source.ready_lines(LineSource::ReadyUse::keep);
  // Lines that would not join (lines of another text, a segment grown past its size limit) are
  // left to readline, which keeps them apart.
  if (ready.empty() || !in_text(ready) || ready.size() > UINT32_MAX || !joins(segment, ready)) {
    return;
  }
  bool bare_name = false;
  LineKind last_kind = LineKind::blank;
  const std::size_t joined =
      walk_lines(ready, open, indentation, section, number,
                 [&](std::string_view /*line*/, std::string_view /*content*/, LineKind kind,
                     std::size_t delimiter) {
                   // The header is left to the load, which opens it; classifying it closed the
                   // value as reading it again will.
                   if (kind == LineKind::header) return false;
                   if (kind == LineKind::param && delimiter == std::string_view::npos) {
                     bare_name = true;
                   }
                   last_kind = kind;
                   ++number;
                   return true;
                 });
  if (joined == 0) return;
  if (segment == npos) {
    segment = keep_line(ready.substr(0, joined), true);
  } else {
    lines[segment].size += static_cast<std::uint32_t>(joined);
  }
  lines[segment].kind = LineKind::segment;
  lines[segment].section = section;
  lines[segment].last_kind = last_kind;
  source.pass(joined, open, bare_name);
}

LineKind IniDocument::Impl::kind_of(std::string_view content, line_syntax::OpenValue& open,
                                    std::uint32_t section, std::size_t number,
                                    std::size_t delimiter) const {
  return classify(content, open, indentation, section, number, delimiter);
}

// Walks the section's blocks as index_section and value_view would see them once the segments
// were split, classifying the lines of a segment as splitting it would, and leaves out each
// parameter that a later line of the same name overrides, as the index would.
void IniDocument::Impl::loaded_items(std::uint32_t section, std::vector<LoadedItem>& items,
                                     std::list<std::string>& joined_values) const {
  std::string scratch;
  bool value_joined = false;  // the last item's value has been copied into joined_values
  // Room for the parameters of a typical section at once, where growing one by one would take
  // five allocations.
  items.reserve(32);
  const auto take_line = [&](std::string_view content, LineKind kind, std::size_t delimiter) {
    if (kind == LineKind::param) {
      const line_syntax::ParamLayout layout = delimiter == LineSource::delimiter_unknown
                                                  ? line_syntax::param_layout(content)
                                                  : line_syntax::param_layout(content, delimiter);
      const std::string_view name =
          key_of(content.substr(layout.name_begin, layout.name_end - layout.name_begin), scratch);
      // A folded name lives in the scratch string, which the next name reuses.
      items.push_back({name.data() == scratch.data() ? joined_values.emplace_back(name) : name,
                       layout.bare ? bare_name_value
                                   : content.substr(layout.value_begin,
                                                    layout.value_end - layout.value_begin)});
      value_joined = false;
    } else if (kind == LineKind::continuation && !items.empty()) {
      if (!value_joined) joined_values.emplace_back(items.back().value);
      value_joined = true;
      std::string& value = joined_values.back();
      value += '\n';
      value += line_syntax::continuation_text(content);
      items.back().value = value;
    }
  };
  for (const std::uint32_t header : headers_of(section)) {
    line_syntax::OpenValue open;
    for (std::uint32_t i = lines[header].next;
         i != npos && ini_document_records::in_block(lines[i].kind); i = lines[i].next) {
      const Line& line = lines[i];
      if (line.kind != LineKind::segment) {
        if (line.live()) take_line(line.content(), line.kind, LineSource::delimiter_unknown);
        continue;
      }
      // A segment follows its header directly: no record before it left a value open. Its lines
      // are cut and classified in the one step that passing over lines takes, which finds the
      // delimiter that the parameter's layout needs as well.
      walk_lines(line.text(), open, indentation, section, 0,
                 [&](std::string_view /*line*/, std::string_view content, LineKind kind,
                     std::size_t delimiter) {
                   take_line(content, kind, delimiter);
                   return true;
                 });
    }
  }
  // The last of each name stands, where its line stands. An item overridden loses its name, which
  // no parameter has empty. A section of a few parameters, as most are, compares each name with
  // those after it rather than build a table.
  constexpr std::size_t compared_in_pairs = 16;
  if (items.size() <= compared_in_pairs) {
    for (std::size_t k = 0; k < items.size(); ++k) {
      for (std::size_t later = k + 1; later < items.size(); ++later) {
        if (items[later].name == items[k].name) {
          items[k].name = {};
          break;
        }
      }
    }
  } else {
    IdTable last;
    last.reserve(items.size());
    for (std::uint32_t k = 0; k < items.size(); ++k) {
      const std::uint32_t hash = ini_document_records::name_hash(items[k].name);
      const std::uint32_t before = last.find(
          hash, [&](std::uint32_t other) { return items[other].name == items[k].name; });
      if (before == npos) {
        last.insert(hash, k);
      } else {
        items[before].name = {};
        last.replace(hash, before, k);
      }
    }
  }
  std::erase_if(items, [](const LoadedItem& item) { return item.name.empty(); });
}

// Replaces the segment after line `before` by a record for each of its lines.
std::uint32_t IniDocument::Impl::expand_after(std::uint32_t before, FoundParams* found) {
  const std::uint32_t at = lines[before].next;
  const Line segment = lines[at];
  lines[before].next = segment.next;
  if (tail == at) tail = before;
  --text_lines;
  const std::string_view all = segment.text();
  // A segment follows its header, which leaves no value open.
  line_syntax::OpenValue open;
  std::uint32_t after = before;
  walk_lines(all, open, indentation, segment.section, 0,
             [&](std::string_view line, std::string_view /*content*/, LineKind kind,
                 std::size_t delimiter) {
               const bool in_value = kind == LineKind::param || kind == LineKind::continuation;
               after = link_after(after, Line{line.data(), static_cast<std::uint32_t>(line.size()),
                                              npos, in_value ? segment.section : npos, kind});
               if (found != nullptr && in_value) {
                 if (kind == LineKind::param) found->params.push_back({after, delimiter});
                 found->last_value_line = after;
               }
               return true;
             });
  return after;
}

void IniDocument::Impl::expand_section(std::uint32_t section) {
  for (const std::uint32_t header : headers_of(section)) {
    for (std::uint32_t i = header; lines[i].next != npos && in_block(lines[lines[i].next].kind);
         i = lines[i].next) {
      const Line& next = lines[lines[i].next];
      if (next.kind == LineKind::segment && next.live()) expand_after(i);
    }
  }
}

void IniDocument::Impl::expand_all() {
  for (std::uint32_t i = head; i != npos; i = lines[i].next) {
    const std::uint32_t next = lines[i].next;
    if (next != npos && lines[next].kind == LineKind::segment && lines[next].live()) {
      expand_after(i);
    }
  }
}

std::uint32_t IniDocument::Impl::open_header(std::uint32_t i, std::size_t number) {
  const std::string_view name = header_name(lines[i].content(), number);
  std::uint32_t id = section_id(name);
  if (id == npos) id = add_section(name);
  add_header(id, i);
  return id;
}

}  // namespace brevaki
