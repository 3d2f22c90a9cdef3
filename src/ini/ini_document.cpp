#include "ini/ini_document.hpp"

#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "ini/failures.hpp"
#include "ini/id_table.hpp"
#include "ini/large_buffer.hpp"
#include "ini/line_syntax.hpp"
#include "ini/text.hpp"

// Design notes.
//
// Lines. Every line is a 24-byte record in one table, in the order it was loaded or created; the
// document order is a singly linked list through `next`, so inserting a line anywhere costs O(1)
// and never moves other lines. A line that was loaded unchanged points into the loaded text (kept
// alive by the shared text); loaded lines that the source made up (a filter's rewritten line) and
// every created or changed line are copied into an arena. A removed line stays in the list, marked,
// and is skipped when writing; it also tells tidy_layout where a section was cut out.
//
// Segments. The lines of a section block that come straight from the text, after a header that does
// too, share one record while loading: a segment, the run of their bytes. A large text thus costs a
// few records per section instead of one per line, and most runs read one section. A segment is
// replaced by a record for each of its lines (classified again, exactly as when loading) before
// anything looks at the lines of its section (indexing) or at blank lines (tidy_layout); unedited,
// it is written as its bytes, which is what its lines would write: within them no guard line or
// carriage return is ever put (see write_lines), and a segment always follows its header, so its
// first line continues no value.
//
// Sections. One record per distinct name, "DEFAULT" first; a header that occurs again adds a header
// line to the same record, so a section may be several blocks of lines. A block runs from its
// header to the next header, separator or end line. Sections are found by name through an IdTable.
//
// Parameters. Each section has an IdTable from a name as compared to the line of the parameter; the
// name is read again from the line when the table asks, so no name is stored twice. One table per
// section rather than one for the document: a section's lines stand together, so its table is in
// the cache while they are indexed, where one large table would cost a cache miss per parameter.
// A section is indexed when it is first looked up, listed or edited, not while loading: most runs
// touch one or two sections of a large text. Its blocks are then walked in document order, which
// is the order of loading, and nothing can have edited the section before, so duplicates come out
// as if indexed while loading. When a name occurs more than once in a section, the table holds its
// last line and the earlier ones are chained in `earlier`: reading and setting see the last line,
// deleting removes the whole chain.
//
// Where a new parameter goes. Each section keeps an anchor: the last line of its last parameter
// (continuation lines included), found when the section is indexed. A new parameter goes right
// after it, or right after the section's last header when it has none. Deleting the anchor's
// parameter leaves a removed anchor, which the next insertion replaces by walking the section once.
//
// Line kinds and edge cases decided here:
// - A line that begins with space or tab right after a parameter or continuation line continues
// that
//   value. Any other line that begins with white space has nothing to continue and is read as if it
//   stood in the first column (a comment, a header or a parameter), keeping its bytes.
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
// Decisions on what the operations leave open:
// - A name that occurs twice in a section, or a header that occurs twice, is one parameter or one
//   section. section_items lists such a parameter once, where its last occurrence stands.
// - get_value of a section that lacks the name falls back to DEFAULT; delete_param never does.
// - set_value with the value that a parameter already has, as it would read back, leaves its lines
//   untouched.
// - set_value on an existing line keeps everything before the value (indentation, name as written,
//   separator) and a trailing comment with the white space before it, or one space where there was
//   none; carriage returns are left out, since a changed line ends in "\n" alone. White space
//   around the value's first line is not written where the separator or the comment's spacing
//   would take it in. An emptied value keeps one character of that spacing, which spacing_of reads
//   back as the comment's, so that emptying and setting again gives the line back.
// - uncomment_param looks at the comment lines of the section's blocks, from its header to the next
//   header: a comment above a header belongs to the section before it. It turns a comment only
//   where the section lacks the parameter, so a section that has it keeps every comment.
// - create_section of a section that exists, and delete_section of DEFAULT, change nothing.
// - A global parameter set into a document without a "[DEFAULT]" header gets one, put after the
//   lines that stand before the first loaded header.
//
// Values that cannot be written so that they read back the same: a line feed (or a carriage return)
// in a value starts a continuation line; white space around the text of any line of the value does
// not come back (read_back gives what does); a line after a line feed that is blank would be a
// blank line and is left out; a ";" at the start of the value or after white space reads as a
// comment. Neither do names with "=", ":", a line break or white space at either end, nor section
// names with "]" or a line break.

namespace brevaki {

// The line records and the text storage that IniDocument::Impl holds. They are not file-private
// (in an unnamed namespace) because a class that is not file-private may not hold members of such
// types once this file is compiled as part of a larger unit.
namespace ini_document_records {

constexpr std::uint32_t npos = IdTable::none;

enum class LineKind : std::uint8_t {
  blank,
  comment,
  header,
  param,
  continuation,
  separator,  // the empty line that create_section puts before a new header
  end,        // the empty last line that a final line ending opens; holds no text
  segment,    // loaded lines of a section block, not yet split into records of their own
};

enum class Removal : std::uint8_t { none, edit, section };

struct Line {
  const char* data = nullptr;
  std::uint32_t size = 0;
  std::uint32_t next = npos;
  std::uint32_t section = npos;  // for parameter, continuation and segment lines
  LineKind kind = LineKind::blank;
  Removal removal = Removal::none;
  LineKind last_kind = LineKind::blank;  // the kind of a segment's last line

  [[nodiscard]] std::string_view text() const { return {data, size}; }
  [[nodiscard]] std::string_view content() const { return line_syntax::content(text()); }
  [[nodiscard]] bool live() const { return removal == Removal::none; }
  [[nodiscard]] bool has_ending() const {
    return size > 0 && (data[size - 1] == '\n' || data[size - 1] == '\r');
  }
};

// Line records in fixed-size chunks: growing never copies the records already there (no doubling
// peak on a large text), a reference to a record stays valid while lines are added, and a small
// document (a merge input) costs one small chunk.
class LineTable {
 public:
  Line& operator[](std::uint32_t i) { return _chunks[i >> chunk_bits][i & chunk_mask]; }
  const Line& operator[](std::uint32_t i) const { return _chunks[i >> chunk_bits][i & chunk_mask]; }
  [[nodiscard]] std::uint32_t size() const { return _size; }

  std::uint32_t push(const Line& line) {
    if ((_size & chunk_mask) == 0) _chunks.push_back(std::make_unique<Line[]>(chunk_mask + 1));
    (*this)[_size] = line;
    return _size++;
  }

 private:
  static constexpr unsigned chunk_bits = 8;
  static constexpr std::uint32_t chunk_mask = (1u << chunk_bits) - 1;

  std::vector<std::unique_ptr<Line[]>> _chunks;
  std::uint32_t _size = 0;
};

// Stable storage for the text of lines that are not views into the loaded text. Nothing is freed
// before the document goes; a replaced line's old text stays, which bounds the waste by the edits.
class TextArena {
 public:
  std::string_view copy(std::string_view s) {
    if (s.empty()) return {};
    if (s.size() > block_size / 4) {
      auto& block = _blocks.emplace_back(std::make_unique_for_overwrite<char[]>(s.size()));
      std::memcpy(block.get(), s.data(), s.size());
      return {block.get(), s.size()};
    }
    if (s.size() > _left) {
      _free = _blocks.emplace_back(std::make_unique_for_overwrite<char[]>(block_size)).get();
      _left = block_size;
    }
    char* const out = _free;
    std::memcpy(out, s.data(), s.size());
    _free += s.size();
    _left -= s.size();
    return {out, s.size()};
  }

 private:
  static constexpr std::size_t block_size = std::size_t{64} * 1024;

  std::vector<std::unique_ptr<char[]>> _blocks;
  char* _free = nullptr;
  std::size_t _left = 0;
};

}  // namespace ini_document_records

namespace {

using ini_document_records::Line;
using ini_document_records::LineKind;
using ini_document_records::LineTable;
using ini_document_records::npos;
using ini_document_records::Removal;
using ini_document_records::TextArena;

constexpr std::string_view default_section_name = "DEFAULT";

std::uint32_t mix32(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

std::uint32_t name_hash(std::string_view name) {
  return mix32(std::hash<std::string_view>{}(name));
}

// The lines of a value: it breaks at "\n", "\r\n" and a lone "\r", the same places where a text
// breaks into lines, so that no written line holds a carriage return.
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

std::string without_cr(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    if (c != '\r') out += c;
  }
  return out;
}

// The value that reading gives back once `value` is written: white space around the text of each
// of its lines goes, and so does what a ";" after white space would start; further lines that are
// blank go as well.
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

// A message is one line: a carriage return that the filter left inside a line is left out.
std::string line_message(std::size_t number, std::string_view problem, std::string_view content) {
  return "line " + std::to_string(number) + ": " + std::string(problem) + ": " +
         without_cr(content);
}

[[noreturn]] void reject_line(std::size_t number, std::string_view problem,
                              std::string_view content) {
  throw ParseError(line_message(number, problem, content));
}

bool in_block(LineKind kind) {
  return kind != LineKind::header && kind != LineKind::separator && kind != LineKind::end;
}

}  // namespace

struct IniDocument::Impl {
  struct Section {
    std::string_view name;
    std::uint32_t first_header = npos;
    std::uint32_t last_header = npos;
    std::uint32_t anchor = npos;
    bool removed = false;
    bool indexed = false;
    IdTable params;
  };

  Impl(NameCase case_of_names, Delimiters delimiter_style, Respace respacing)
      : name_case(case_of_names), delimiters(delimiter_style), respace(respacing) {
    sections.push_back(Section{default_section_name});
  }

  NameCase name_case;
  Delimiters delimiters;
  Respace respace;
  std::shared_ptr<const std::string> text;  // what unchanged lines point into
  bool byte_order_mark = false;             // the text began with one
  LineTable lines;
  TextArena arena;
  std::uint32_t head = npos;
  std::uint32_t tail = npos;
  std::uint32_t loaded = 0;    // lines [0, loaded) came from the source, in its order
  std::size_t text_lines = 0;  // live lines that hold text: the document holds text when not 0
  // Where a "[DEFAULT]" header goes when a global parameter is set into a document without one:
  // after the last line before the first loaded header (npos: at the very top).
  std::uint32_t default_insert_after = npos;
  std::vector<Section> sections;  // [0] is DEFAULT, which always exists
  IdTable section_index;          // all sections but DEFAULT
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>
      extra_headers;  // all headers, when >1
  // Filled with the parameter indexes: line -> earlier line of the same name, and the lines that a
  // later one overrides.
  std::unordered_map<std::uint32_t, std::uint32_t> earlier;
  std::unordered_set<std::uint32_t> shadowed;

  // --- lines ---

  std::uint32_t link_after(std::uint32_t after, Line line) {
    if (lines.size() >= npos - 1) throw std::length_error("INI document: too many lines");
    const std::uint32_t i = lines.push(line);
    Line& added = lines[i];
    if (after == npos) {
      added.next = head;
      head = i;
    } else {
      added.next = lines[after].next;
      lines[after].next = i;
    }
    if (added.next == npos) tail = i;
    if (added.size > 0) ++text_lines;
    return i;
  }

  std::uint32_t insert_after(std::uint32_t after, std::string_view line_text, LineKind kind,
                             std::uint32_t section) {
    if (line_text.size() > UINT32_MAX) throw std::length_error("INI document: line too long");
    const std::string_view stored = arena.copy(line_text);
    return link_after(after, Line{stored.data(), static_cast<std::uint32_t>(stored.size()), npos,
                                  section, kind, Removal::none});
  }

  void remove(std::uint32_t i, Removal why) {
    Line& line = lines[i];
    if (!line.live()) return;
    line.removal = why;
    if (line.size > 0) --text_lines;
  }

  void set_text(std::uint32_t i, std::string_view line_text) {
    if (line_text.size() > UINT32_MAX) throw std::length_error("INI document: line too long");
    const std::string_view stored = arena.copy(line_text);
    lines[i].data = stored.data();
    lines[i].size = static_cast<std::uint32_t>(stored.size());
  }

  // --- names ---

  // The form of a parameter name under which it is indexed and compared.
  std::string_view key_of(std::string_view name, std::string& scratch) const {
    if (name_case == NameCase::preserve) return name;
    bool upper = false;
    for (const char c : name) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        scratch = text::fold_case(name);
        return scratch;
      }
      upper = upper || (c >= 'A' && c <= 'Z');
    }
    if (!upper) return name;
    scratch.assign(name);
    for (char& c : scratch) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return scratch;
  }

  std::string_view param_name_of(std::uint32_t i) const {
    return line_syntax::param_name(lines[i].content());
  }

  std::uint32_t section_id(std::string_view name) const {
    if (name == default_section_name) return 0;
    return section_index.find(name_hash(name),
                              [&](std::uint32_t id) { return sections[id].name == name; });
  }

  std::uint32_t require_section(std::string_view name) const {
    const std::uint32_t id = section_id(name);
    if (id == npos) throw SectionNotFound(std::string(name));
    return id;
  }

  // The parameter's line in an indexed section, or npos; `hash` is the key's name_hash.
  std::uint32_t indexed_param(std::uint32_t section, std::string_view key,
                              std::uint32_t hash) const {
    return sections[section].params.find(hash, [&](std::uint32_t i) {
      std::string scratch;
      return key_of(param_name_of(i), scratch) == key;
    });
  }
  std::uint32_t indexed_param(std::uint32_t section, std::string_view key) const {
    return indexed_param(section, key, name_hash(key));
  }

  std::uint32_t find_param(std::uint32_t section, std::string_view key) {
    index_section(section);
    return indexed_param(section, key);
  }

  // Nothing has edited a section before it is indexed, so the anchor found here is the one that
  // loading would have left.
  void index_section(std::uint32_t section) {
    Section& s = sections[section];
    if (s.indexed) return;
    s.indexed = true;
    expand_section(section);
    s.anchor = last_param_line(section);
    for_each_block_line(section, [&](std::uint32_t i) {
      const Line& line = lines[i];
      if (line.kind == LineKind::param && line.live()) index_param(i, section, param_name_of(i));
    });
  }

  // Adds a parameter line to its section's index, which is complete up to the lines above it.
  void index_param(std::uint32_t i, std::uint32_t section, std::string_view name) {
    std::string scratch;
    const std::string_view key = key_of(name, scratch);
    const std::uint32_t hash = name_hash(key);
    const std::uint32_t existing = indexed_param(section, key, hash);
    if (existing == npos) {
      sections[section].params.insert(hash, i);
      return;
    }
    earlier[i] = existing;
    shadowed.insert(existing);
    sections[section].params.replace(hash, existing, i);
  }

  void unindex_param(std::uint32_t i) {
    std::string scratch;
    sections[lines[i].section].params.erase(name_hash(key_of(param_name_of(i), scratch)), i);
    earlier.erase(i);
    shadowed.erase(i);
  }

  // --- sections ---

  std::uint32_t add_section(std::string_view name) {
    const auto id = static_cast<std::uint32_t>(sections.size());
    sections.push_back(Section{name});
    section_index.insert(name_hash(name), id);
    return id;
  }

  void add_header(std::uint32_t section, std::uint32_t header) {
    Section& s = sections[section];
    if (s.first_header == npos) {
      s.first_header = header;
    } else {
      std::vector<std::uint32_t>& all = extra_headers[section];
      if (all.empty()) all.push_back(s.first_header);
      all.push_back(header);
    }
    s.last_header = header;
  }

  std::span<const std::uint32_t> headers_of(std::uint32_t section) const {
    const auto more = extra_headers.find(section);
    if (more != extra_headers.end()) return more->second;
    const Section& s = sections[section];
    if (s.first_header == npos) return {};
    return {&s.first_header, 1};
  }

  // Calls visit(i) for every line of the section's blocks, live or not, headers excluded.
  template <class Visit>
  void for_each_block_line(std::uint32_t section, const Visit& visit) const {
    for (const std::uint32_t header : headers_of(section)) {
      for (std::uint32_t i = lines[header].next; i != npos && in_block(lines[i].kind);
           i = lines[i].next) {
        visit(i);
      }
    }
  }

  // --- loading ---

  void read(LineSource& source) {
    text = source.text();
    std::uint32_t section = npos;
    LineKind previous = LineKind::blank;
    bool seen_header = false;
    std::size_t number = 0;
    std::size_t made_up = 0;
    bool unended = false;
    std::uint32_t segment = npos;  // the segment that the next line may join
    bool may_join = false;         // the last record is a header from the text, or that segment
    for (std::string_view line = source.readline(); !line.empty(); line = source.readline()) {
      ++number;
      // Within a text only the last line lacks an ending; an unended line that others follow was
      // put in by the source (a loader's "[DEFAULT]"), and the user's line numbers do not count it.
      if (unended) ++made_up;
      unended = line_syntax::ending_size(line) == 0;
      if (number == 1 && source.hands_out_byte_order_mark() &&
          line.starts_with(line_syntax::byte_order_mark)) {
        byte_order_mark = true;
        line.remove_prefix(line_syntax::byte_order_mark.size());
        if (line.empty()) continue;
      }
      if (line.size() > UINT32_MAX) reject_line(number - made_up, "line longer than 4 GiB", {});
      const LineKind kind =
          kind_of(line_syntax::content(line), previous, section, number - made_up);
      previous = kind;
      const bool from_text = in_text(line);
      if (kind == LineKind::header) {
        const std::uint32_t i = keep_line(line, from_text);
        lines[i].kind = kind;
        section = open_header(i, number - made_up);
        seen_header = true;
        segment = npos;
        may_join = from_text;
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
  [[nodiscard]] bool joins(std::uint32_t segment, std::string_view line) const {
    if (segment == npos) return true;
    const Line& joined = lines[segment];
    return joined.size <= UINT32_MAX - line.size() &&
           !(joined.data[joined.size - 1] == '\r' && line.front() == '\n');
  }

  [[nodiscard]] bool in_text(std::string_view line) const {
    if (!text) return false;
    const auto begin = reinterpret_cast<std::uintptr_t>(text->data());
    const auto at = reinterpret_cast<std::uintptr_t>(line.data());
    return at >= begin && at + line.size() <= begin + text->size();
  }

  // Two records whose bytes stand one right after the other in the loaded text.
  [[nodiscard]] bool adjacent_in_text(const Line& first, const Line& second) const {
    return first.size > 0 && first.data + first.size == second.data && in_text(first.text()) &&
           in_text(second.text());
  }

  std::uint32_t keep_line(std::string_view line, bool from_text) {
    const std::string_view stored = from_text ? line : arena.copy(line);
    return link_after(tail, Line{stored.data(), static_cast<std::uint32_t>(stored.size())});
  }

  // The kind of a line, given the kind of the line before it; a parameter line is checked here,
  // a header when it is opened.
  static LineKind kind_of(std::string_view content, LineKind previous, std::uint32_t section,
                          std::size_t number) {
    const std::size_t indent = text::leading_space(content);
    if (indent == content.size()) return LineKind::blank;
    const char c = content.front();
    if ((c == ' ' || c == '\t') &&
        (previous == LineKind::param || previous == LineKind::continuation)) {
      return LineKind::continuation;
    }
    const char first = content[indent];
    if (line_syntax::is_comment_start(first)) return LineKind::comment;
    if (first == '[') return LineKind::header;
    check_param(content, indent, section, number);
    return LineKind::param;
  }

  // Replaces the segment after line `before` by a record for each of its lines.
  void expand_after(std::uint32_t before) {
    const std::uint32_t at = lines[before].next;
    const Line segment = lines[at];
    lines[before].next = segment.next;
    if (tail == at) tail = before;
    --text_lines;
    const std::string_view all = segment.text();
    LineKind previous = lines[before].kind;
    std::uint32_t after = before;
    for (std::size_t pos = 0; pos < all.size();) {
      const std::string_view line = all.substr(pos, line_syntax::first_line_size(all.substr(pos)));
      const LineKind kind = kind_of(line_syntax::content(line), previous, segment.section, 0);
      const bool in_value = kind == LineKind::param || kind == LineKind::continuation;
      after = link_after(after, Line{line.data(), static_cast<std::uint32_t>(line.size()), npos,
                                     in_value ? segment.section : npos, kind});
      previous = kind;
      pos += line.size();
    }
  }

  void expand_section(std::uint32_t section) {
    for (const std::uint32_t header : headers_of(section)) {
      for (std::uint32_t i = header; lines[i].next != npos && in_block(lines[lines[i].next].kind);
           i = lines[i].next) {
        const Line& next = lines[lines[i].next];
        if (next.kind == LineKind::segment && next.live()) expand_after(i);
      }
    }
  }

  void expand_all() {
    for (std::uint32_t i = head; i != npos; i = lines[i].next) {
      const std::uint32_t next = lines[i].next;
      if (next != npos && lines[next].kind == LineKind::segment && lines[next].live()) {
        expand_after(i);
      }
    }
  }

  std::uint32_t open_header(std::uint32_t i, std::size_t number) {
    const std::string_view content = lines[i].content();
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
    std::uint32_t id = section_id(header.name);
    if (id == npos) id = add_section(header.name);
    add_header(id, i);
    return id;
  }

  // Loading only checks a parameter line; its name is indexed, and its value cut out, when its
  // section is asked for. The name is empty when nothing but the white space that the content
  // begins with (`indent` bytes) stands before the delimiter.
  static void check_param(std::string_view content, std::size_t indent, std::uint32_t section,
                          std::size_t number) {
    const std::size_t delimiter = line_syntax::find_delimiter(content);
    if (delimiter == std::string_view::npos) {
      reject_line(number, R"(no "=" or ":" in the line)", content);
    }
    if (indent >= delimiter) reject_line(number, "parameter without a name", content);
    if (section == npos) {
      throw MissingSectionHeader(
          line_message(number, "parameter before the first section header", content));
    }
  }

  // --- values ---

  // The value of parameter line i: a view into the line when the value has no continuation lines,
  // else put together in `scratch`.
  std::string_view value_view(std::uint32_t i, std::string& scratch) const {
    const std::string_view content = lines[i].content();
    const line_syntax::ParamLayout layout = *line_syntax::parse_param(content);
    const std::string_view first =
        content.substr(layout.value_begin, layout.value_end - layout.value_begin);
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

  std::string value_of(std::uint32_t i) const {
    std::string scratch;
    return std::string(value_view(i, scratch));
  }

  // Writes the value's further lines as continuation lines after line `after` and returns the last
  // line written (or `after`).
  std::uint32_t write_continuations(std::uint32_t after, std::span<const std::string_view> parts,
                                    std::uint32_t section) {
    for (const std::string_view part : parts) {
      if (text::is_blank(part)) continue;
      std::string line(1, ' ');
      line += part;
      line += '\n';
      after = insert_after(after, line, LineKind::continuation, section);
    }
    return after;
  }

  // How an existing parameter line spaces its parts: everything up to the value (indentation, name,
  // delimiter and the white space around it) and the white space before a trailing comment.
  struct Spacing {
    std::string separator;
    std::string before_comment;
  };

  // An empty value leaves one run of white space between the delimiter and the comment. Its last
  // character is taken for the comment's and the rest for the separator's, which is how
  // rewrite_param empties a value, so that emptying a value and setting it again gives the line
  // back; where that leaves the separator bare after the delimiter though it has white space
  // before it ("k = ; c"), the run is the separator's.
  static Spacing spacing_of(std::string_view content, const line_syntax::ParamLayout& layout) {
    const bool empty_before_comment =
        layout.value_begin == layout.comment_begin && layout.comment_begin < content.size();
    if (!empty_before_comment) {
      std::string_view prefix = content.substr(0, layout.value_begin);
      // A carriage return ends the separator that the line was written with: the filter moves the
      // "\r" of an empty value's line in front of the indentation marker.
      prefix = prefix.substr(0, prefix.find('\r', layout.name_end));
      return {without_cr(prefix), without_cr(content.substr(
                                      layout.value_end, layout.comment_begin - layout.value_end))};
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
  static std::size_t last_character(std::string_view s) {
    std::size_t pos = s.size() - 1;
    while (pos > 0 && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) --pos;
    return pos;
  }

  // Gives line i the text `first` and the value's further lines as its continuation lines, in
  // place of those it had.
  void replace_lines(std::uint32_t i, const std::string& first,
                     std::span<const std::string_view> more) {
    const std::uint32_t section = lines[i].section;
    set_text(i, first);
    bool holds_anchor = sections[section].anchor == i;
    for (std::uint32_t j = lines[i].next; j != npos && lines[j].kind == LineKind::continuation;
         j = lines[j].next) {
      holds_anchor = holds_anchor || sections[section].anchor == j;
      remove(j, Removal::edit);
    }
    const std::uint32_t last = write_continuations(i, more, section);
    if (holds_anchor) sections[section].anchor = last;
  }

  // The line keeps its separator and comment. White space around the value's first line is not
  // written where it would join them: their spacing comes from the line, and what a value brought
  // along would add to it on every run.
  void rewrite_param(std::uint32_t i, std::string_view value) {
    const std::string_view content = lines[i].content();
    const line_syntax::ParamLayout layout = *line_syntax::parse_param(content);
    const bool has_comment = layout.comment_begin < content.size();
    const std::vector<std::string_view> parts = value_lines(value);
    const std::string_view first =
        has_comment ? text::trim(parts.front()) : text::trim_left(parts.front());
    const Spacing spacing = spacing_of(content, layout);
    // An empty value before a comment keeps the line's spacing, which a respaced line would lose
    // to the comment; an indented line is one that the spacing options leave alone.
    const bool respaced = respace == Respace::yes && !(first.empty() && has_comment) &&
                          content.front() != ' ' && content.front() != '\t';
    std::string line = respaced ? respaced_separator(content) : spacing.separator;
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
    replace_lines(i, line, std::span(parts).subspan(1));
  }

  // The text up to the value with the standard separator: the spaces and tabs around the first
  // delimiter give way to it.
  std::string respaced_separator(std::string_view content) const {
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

  // The standard separator, the first line of a value without its leading white space, and the line
  // ending. A value that begins with a comment (only an indentation marker can: such values are
  // refused before they reach the document) keeps the space in front of it: write-back knows the
  // marker by that space and takes it out with the marker, and the line must read as the input
  // filter makes it of the same line in the file, or the next run would write it differently.
  void append_separator_and_value(std::string& line, std::string_view first_value_line) const {
    const std::string_view value = text::trim_left(first_value_line);
    line += delimiters == Delimiters::spaced ? " = " : "=";
    if (value.starts_with(';')) line += ' ';
    line += value;
    line += '\n';
  }

  // The line afresh: its name, the standard separator and the value; its comment goes.
  void reset_param(std::uint32_t i, std::string_view value) {
    const std::vector<std::string_view> parts = value_lines(value);
    std::string line(param_name_of(i));
    append_separator_and_value(line, parts.front());
    replace_lines(i, line, std::span(parts).subspan(1));
  }

  // The name of which a comment line comments out an assignment: behind its comment character,
  // what a parameter line holds before its delimiter. Nothing for a comment of any other form, and
  // for one whose value is `bare_name_value`, which had no delimiter before the filter gave it one.
  static std::optional<std::string_view> commented_name(std::string_view content,
                                                        std::string_view bare_name_value) {
    std::string_view rest = text::trim_left(content);
    rest.remove_prefix(1);  // the comment character
    const std::optional<line_syntax::ParamLayout> layout = line_syntax::parse_param(rest);
    if (!layout || layout->name_begin == layout->name_end) return std::nullopt;
    if (rest.substr(layout->value_begin, layout->value_end - layout->value_begin) ==
        bare_name_value) {
      return std::nullopt;
    }
    return rest.substr(layout->name_begin, layout->name_end - layout->name_begin);
  }

  // The first comment line of an indexed section that comments out an assignment of the key, or
  // npos.
  std::uint32_t commented_assignment(std::uint32_t section, std::string_view key,
                                     std::string_view bare_name_value) const {
    std::uint32_t found = npos;
    std::string scratch;
    for_each_block_line(section, [&](std::uint32_t i) {
      const Line& line = lines[i];
      if (found != npos || line.kind != LineKind::comment || !line.live()) return;
      const std::optional<std::string_view> name = commented_name(line.content(), bare_name_value);
      if (name && key_of(*name, scratch) == key) found = i;
    });
    return found;
  }

  // Makes comment line i the line of a parameter the section lacks, written as add_param writes a
  // new one. No continuation line follows a comment, so the value's further lines go right below.
  void uncomment(std::uint32_t i, std::uint32_t section, std::string_view name,
                 std::string_view value) {
    const std::vector<std::string_view> parts = value_lines(value);
    std::string line(name);
    append_separator_and_value(line, parts.front());
    set_text(i, line);
    lines[i].kind = LineKind::param;
    lines[i].section = section;
    index_param(i, section, param_name_of(i));
    write_continuations(i, std::span(parts).subspan(1), section);
    // The comment may have stood below the section's last parameter, or the section had none.
    sections[section].anchor = last_param_line(section);
  }

  std::uint32_t last_param_line(std::uint32_t section) const {
    std::uint32_t last = npos;
    for_each_block_line(section, [&](std::uint32_t i) {
      const Line& line = lines[i];
      if (line.live() && (line.kind == LineKind::param || line.kind == LineKind::continuation)) {
        last = i;
      }
    });
    return last;
  }

  std::uint32_t insertion_point(std::uint32_t section) {
    Section& s = sections[section];
    if (s.anchor != npos && !lines[s.anchor].live()) s.anchor = last_param_line(section);
    if (s.anchor != npos) return s.anchor;
    if (s.last_header == npos) {
      add_header(section, insert_after(default_insert_after, "[DEFAULT]\n", LineKind::header, 0));
    }
    return s.last_header;
  }

  void add_param(std::uint32_t section, std::string_view name, std::string_view value) {
    const std::vector<std::string_view> parts = value_lines(value);
    std::string line(name);
    append_separator_and_value(line, parts.front());
    const std::uint32_t i = insert_after(insertion_point(section), line, LineKind::param, section);
    index_param(i, section, param_name_of(i));
    sections[section].anchor = write_continuations(i, std::span(parts).subspan(1), section);
  }

  // Calls visit(name, value) for each parameter of the section itself, in document order.
  template <class Visit>
  void visit_items(std::uint32_t section, const Visit& visit) {
    index_section(section);
    std::string name_scratch;
    std::string value_scratch;
    for_each_block_line(section, [&](std::uint32_t i) {
      const Line& line = lines[i];
      if (line.kind != LineKind::param || !line.live()) return;
      if (!shadowed.empty() && shadowed.contains(i)) return;
      visit(key_of(param_name_of(i), name_scratch), value_view(i, value_scratch));
    });
  }

  Items items_of(std::uint32_t section) {
    Items items;
    visit_items(section, [&](std::string_view name, std::string_view value) {
      items.emplace_back(std::string(name), std::string(value));
    });
    return items;
  }

  // --- layout ---

  // A run of blank lines between two lines that hold text, with the places where removed sections
  // stood among them.
  struct BlankRun {
    std::vector<std::uint32_t> lines;
    std::vector<std::size_t> cuts;  // positions in `lines` where removed sections stood
  };

  void tidy_run(BlankRun& run, bool text_before, bool text_after) {
    if (run.cuts.empty()) return;
    std::size_t from = 0;
    std::size_t to = 0;
    if (!text_after) {
      to = run.lines.size();  // nothing left below: the file ends where the text ends
    } else if (!text_before) {
      from = run.cuts.front();  // nothing left above: the blank lines below the cut go
      to = run.lines.size();
    } else if (run.cuts.back() < run.lines.size()) {
      to = run.cuts.back();  // blank lines on both sides: only those below the last cut stay
    }
    for (std::size_t k = from; k < to; ++k) remove(run.lines[k], Removal::edit);
  }

  // tidy_layout changes only runs of blank lines (blank, separator and end lines) in which a
  // removed section stood, and only by removing lines from them:
  // - a run that ends the document goes entirely, so the text ends where its last line ends;
  // - a run that starts the document loses the lines below its first cut, which were not at the
  //   start before;
  // - a run between two lines that hold text keeps only the lines below its last cut when there are
  //   any, else it stays as it is. Keeping the lower part keeps what create_section put before a
  //   later header, which write-back relies on.
  void tidy() {
    expand_all();
    BlankRun run;
    bool text_before = false;
    bool cut_pending = false;
    for (std::uint32_t i = head; i != npos; i = lines[i].next) {
      const Line& line = lines[i];
      if (!line.live()) {
        cut_pending = cut_pending || line.removal == Removal::section;
        continue;
      }
      if (cut_pending) run.cuts.push_back(run.lines.size());
      cut_pending = false;
      const bool blank = line.kind == LineKind::blank || line.kind == LineKind::separator ||
                         line.kind == LineKind::end;
      if (blank) {
        run.lines.push_back(i);
        continue;
      }
      tidy_run(run, text_before, true);
      run = BlankRun{};
      text_before = true;
    }
    if (cut_pending) run.cuts.push_back(run.lines.size());
    tidy_run(run, text_before, false);
  }

  // --- writing ---

  // An edit can leave a value's last line right above a line that begins with space or tab but
  // continued nothing where it stood: an indented header or comment below a removed section, or
  // below a parameter added under a bare header. Read again, it would join the value; an empty line
  // between the two keeps it what it was.
  static bool needs_guard(const Line& line, bool after_value) {
    if (!after_value || line.kind == LineKind::continuation || line.size == 0) return false;
    std::string_view first = line.text();
    if (line.kind == LineKind::segment) {
      first = first.substr(0, line_syntax::first_line_size(first));
    }
    return (first[0] == ' ' || first[0] == '\t') && !text::is_blank(first);
  }

  static bool ends_value(const Line& line) {
    const LineKind kind = line.kind == LineKind::segment ? line.last_kind : line.kind;
    return kind == LineKind::param || kind == LineKind::continuation;
  }

  template <class Write>
  void write_lines(const Write& write) const {
    bool wrote = false;
    bool unended = false;
    bool after_value = false;
    bool after_cr = false;
    std::uint32_t previous = npos;
    if (byte_order_mark) write(line_syntax::byte_order_mark);
    // A line that ends in a lone "\r" and that an edit brought right above a piece beginning with
    // "\n" (an empty line, or the line feed owed to an unended line) would merge with it into one
    // "\r\n" ending when read again, and a line would be lost; the "\n" becomes "\r\n" there.
    // Lines that stood so in the loaded text came that way from the source and stay as they were:
    // loaded one after the other, or lines of a segment, which are next to each other in the text.
    const auto put = [&](std::string_view piece, std::uint32_t line) {
      const bool loaded_together =
          previous != npos && ((line == previous + 1 && line < loaded) ||
                               adjacent_in_text(lines[previous], lines[line]));
      if (after_cr && piece.front() == '\n' && !loaded_together) write(std::string_view("\r"));
      write(piece);
      after_cr = piece.back() == '\r';
    };
    // A new header stands one blank line below the text above it, and a text that already ends in
    // blank lines has that line: one of the separators before the header is left out there.
    bool blank_above = false;
    bool separator_left_out = false;
    for (std::uint32_t i = head; i != npos; i = lines[i].next) {
      const Line& line = lines[i];
      if (!line.live()) continue;
      // The end line only keeps the final line ending apart from a line added after it.
      if (line.kind == LineKind::end && !wrote) continue;
      if (line.kind == LineKind::separator && blank_above && !separator_left_out) {
        separator_left_out = true;
        continue;
      }
      if (unended) put("\n", i);
      if (needs_guard(line, after_value)) put("\n", i);
      if (line.size > 0) put(line.text(), i);
      wrote = true;
      unended = !line.has_ending();
      after_value = ends_value(line);
      previous = i;
      if (line.kind != LineKind::separator && line.kind != LineKind::end) {
        blank_above =
            (line.kind == LineKind::segment ? line.last_kind : line.kind) == LineKind::blank;
        separator_left_out = false;
      }
    }
  }

  std::string serialize() const {
    std::size_t size = 0;
    write_lines([&](std::string_view s) { size += s.size(); });
    std::string out;
    reserve_large(out, size);
    write_lines([&](std::string_view s) { out += s; });
    return out;
  }
};

IniDocument::IniDocument(NameCase name_case, Delimiters delimiters, Respace respace)
    : _impl(std::make_unique<Impl>(name_case, delimiters, respace)) {}
IniDocument::IniDocument(IniDocument&&) noexcept = default;
IniDocument& IniDocument::operator=(IniDocument&&) noexcept = default;
IniDocument::~IniDocument() = default;

void IniDocument::load(LineSource& source) {
  // Built aside, so that a text that fails to parse leaves the document as it was.
  auto loaded = std::make_unique<Impl>(_impl->name_case, _impl->delimiters, _impl->respace);
  loaded->read(source);
  _impl = std::move(loaded);
}

std::string IniDocument::serialize() const { return _impl->serialize(); }

bool IniDocument::section_exists(std::string_view section) const {
  return _impl->section_id(section) != npos;
}

void IniDocument::create_section(std::string_view section) {
  Impl& d = *_impl;
  if (d.section_id(section) != npos) return;
  // A new header stands one blank line below the text above it once write-back has taken one line
  // feed away: the final line ending of a loaded text already opens an empty last line, anything
  // else (a line the run added, a last line without ending) needs a second empty line. Where the
  // text above ends in a blank line, writing leaves one of them out (write_lines).
  if (d.text_lines > 0) {
    const Line& last = d.lines[d.tail];
    if (last.kind != LineKind::end || !last.live()) {
      d.insert_after(d.tail, "\n", LineKind::separator, npos);
    }
    d.insert_after(d.tail, "\n", LineKind::separator, npos);
  }
  std::string header = "[";
  header.append(section).append("]\n");
  const std::uint32_t line = d.insert_after(d.tail, header, LineKind::header, npos);
  const std::uint32_t id = d.add_section(d.arena.copy(section));
  d.add_header(id, line);
}

// The reading operations index a section, and split its segments, when they first meet it: that
// changes no text, so they stay const to their callers and reach Impl as a mutable object.
std::string IniDocument::get_value(std::string_view section, std::string_view name) const {
  std::optional<std::string> value = find_value(section, name);
  if (!value) throw ParamNotFound(std::string(section), std::string(name));
  return std::move(*value);
}

std::optional<std::string> IniDocument::find_value(std::string_view section,
                                                           std::string_view name) const {
  Impl& d = *_impl;
  const std::uint32_t id = d.require_section(section);
  std::string scratch;
  const std::string_view key = d.key_of(name, scratch);
  std::uint32_t line = d.find_param(id, key);
  if (line == npos && id != 0) line = d.find_param(0, key);  // inherited from DEFAULT
  if (line == npos) return std::nullopt;
  return d.value_of(line);
}

bool IniDocument::has_param(std::string_view section, std::string_view name) const {
  Impl& d = *_impl;
  const std::uint32_t id = d.require_section(section);
  std::string scratch;
  return d.find_param(id, d.key_of(name, scratch)) != npos;
}

void IniDocument::set_value(std::string_view section, std::string_view name,
                                    std::string_view value) {
  Impl& d = *_impl;
  const std::uint32_t id = d.require_section(section);
  std::string scratch;
  const std::uint32_t line = d.find_param(id, d.key_of(name, scratch));
  if (line != npos) {
    // A value that is already there, as it would read back, leaves its lines as they were read,
    // endings included, so that setting it again is no change of the text.
    if (d.value_of(line) != read_back(value)) d.rewrite_param(line, value);
  } else {
    d.add_param(id, name, value);
  }
}

bool IniDocument::uncomment_param(std::string_view section, std::string_view name,
                                  std::string_view value, std::string_view bare_name_value) {
  Impl& d = *_impl;
  const std::uint32_t id = d.require_section(section);
  std::string scratch;
  const std::string_view key = d.key_of(name, scratch);
  if (d.find_param(id, key) != npos) return false;
  const std::uint32_t line = d.commented_assignment(id, key, bare_name_value);
  if (line == npos) return false;
  // A view into the comment's old text, which stays in the arena or the loaded text.
  const std::string_view spelled = *Impl::commented_name(d.lines[line].content(), bare_name_value);
  d.uncomment(line, id, spelled, value);
  return true;
}

void IniDocument::reset_param(std::string_view section, std::string_view name,
                                      std::string_view value) {
  Impl& d = *_impl;
  const std::uint32_t id = d.require_section(section);
  std::string scratch;
  const std::uint32_t line = d.find_param(id, d.key_of(name, scratch));
  if (line == npos) throw ParamNotFound(std::string(section), std::string(name));
  d.reset_param(line, value);
}

Items IniDocument::section_items(std::string_view section) const {
  Impl& d = *_impl;
  const std::uint32_t id = d.require_section(section);
  Items items = d.items_of(id);
  if (id == 0) return items;
  Items inherited = d.items_of(0);
  if (inherited.empty()) return items;
  // A table of the global names, which are few, rather than of the section's own: listing every
  // section calls this once per section.
  std::unordered_map<std::string_view, std::size_t> global;
  for (std::size_t k = 0; k < inherited.size(); ++k) global.emplace(inherited[k].first, k);
  std::vector<bool> overridden(inherited.size());
  for (const Item& item : items) {
    const auto same = global.find(item.first);
    if (same != global.end()) overridden[same->second] = true;
  }
  for (std::size_t k = 0; k < inherited.size(); ++k) {
    if (!overridden[k]) items.push_back(std::move(inherited[k]));
  }
  return items;
}

Items IniDocument::default_items() const { return _impl->items_of(0); }

void IniDocument::for_each_own_item(std::string_view section,
                                            const ItemVisitor& visit) const {
  Impl& d = *_impl;
  d.visit_items(d.require_section(section), visit);
}

std::vector<std::string> IniDocument::section_names() const {
  std::vector<std::string> names;
  for (std::size_t id = 1; id < _impl->sections.size(); ++id) {
    if (!_impl->sections[id].removed) names.emplace_back(_impl->sections[id].name);
  }
  return names;
}

bool IniDocument::delete_param(std::string_view section, std::string_view name) {
  Impl& d = *_impl;
  const std::uint32_t id = d.require_section(section);
  std::string scratch;
  const std::uint32_t line = d.find_param(id, d.key_of(name, scratch));
  if (line == npos) return false;
  for (std::uint32_t p = line; p != npos;) {
    const auto before = d.earlier.find(p);
    const std::uint32_t next = before == d.earlier.end() ? npos : before->second;
    d.unindex_param(p);
    d.remove(p, Removal::edit);
    for (std::uint32_t j = d.lines[p].next; j != npos && d.lines[j].kind == LineKind::continuation;
         j = d.lines[j].next) {
      d.remove(j, Removal::edit);
    }
    p = next;
  }
  return true;
}

bool IniDocument::delete_section(std::string_view section) {
  Impl& d = *_impl;
  // DEFAULT always exists; its parameters go one by one through delete_param.
  if (section == default_section_name) return false;
  const std::uint32_t id = d.section_id(section);
  if (id == npos) return false;
  d.for_each_block_line(id, [&](std::uint32_t i) {
    if (d.sections[id].indexed && d.lines[i].kind == LineKind::param && d.lines[i].live()) {
      d.unindex_param(i);
    }
    d.remove(i, Removal::section);
  });
  for (const std::uint32_t header : d.headers_of(id)) d.remove(header, Removal::section);
  d.section_index.erase(name_hash(section), id);
  d.sections[id].removed = true;
  d.sections[id].params.clear();
  d.extra_headers.erase(id);
  return true;
}

void IniDocument::tidy_layout() { _impl->tidy(); }

}  // namespace brevaki
