#pragma once

// The inside of an IniDocument, shared by the files that each own a part of it:
// - document_lines.cpp: the line list (linking, inserting, removing, replacing a line's text);
// - document_index.cpp: the section and parameter indexes, and which lines make a section;
// - document_load.cpp: reading a source into lines, splitting segments into lines again, and
//   reading the items of a section as loaded;
// - document_values.cpp: reading values out of lines and writing values into lines;
// - document_layout.cpp: tidying the blank lines that removed sections leave;
// - document_write.cpp: writing the lines back as text;
// - ini_document.cpp: the operations, built from the parts above.

#include <cstdint>
#include <list>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ini/document_records.hpp"
#include "ini/id_table.hpp"
#include "ini/ini_document.hpp"
#include "ini/large_buffer.hpp"
#include "ini/line_source.hpp"
#include "ini/line_syntax.hpp"

namespace brevaki {

struct IniDocument::Impl {
  using Line = ini_document_records::Line;
  using LineKind = ini_document_records::LineKind;
  using Removal = ini_document_records::Removal;
  static constexpr std::uint32_t npos = ini_document_records::npos;
  // The section of lines whose load keeps neither them nor their section's name: lines below a
  // header, which are no parameters before the first header.
  static constexpr std::uint32_t unlisted_section = npos - 1;

  struct Section {
    std::string_view name;
    std::uint32_t first_header = npos;
    std::uint32_t last_header = npos;
    std::uint32_t anchor = npos;
    bool removed = false;
    bool indexed = false;
    bool lines_kept = true;  // false: the load kept only its headers
    // The indentation of the section's last parameter line as loaded, which the lines it gains
    // take (git and Samba indent every parameter); found when the section is indexed. Where
    // indentation is ignored, the last indentation that its headers and parameters have.
    std::string_view param_indent;
    IdTable params;
  };

  Impl(NameCase case_of_names, Delimiters delimiter_style, Respace respacing, Indentation indenting)
      : name_case(case_of_names),
        delimiters(delimiter_style),
        respace(respacing),
        indentation(indenting) {
    sections.push(
        Section{.name = default_section, .params = IdTable(&tables)});
  }

  NameCase name_case;
  Delimiters delimiters;
  Respace respace;
  Indentation indentation;
  // Before everything that takes memory from them, so that they go last.
  RecordMemory records;
  std::pmr::unsynchronized_pool_resource tables{&records};  // reuses what growing tables free
  std::shared_ptr<const std::string> text;                  // what unchanged lines point into
  bool byte_order_mark = false;                             // the text began with one
  bool begins_with_empty_line = false;                      // the text's first line is empty
  ini_document_records::LineTable lines{records};
  ini_document_records::TextArena arena{records};
  std::uint32_t head = npos;
  std::uint32_t tail = npos;
  std::uint32_t loaded = 0;    // lines [0, loaded) came from the source, in its order
  std::size_t text_lines = 0;  // live lines that hold text: the document holds text when not 0
  // Where a "[DEFAULT]" header goes when a global parameter is set into a document without one:
  // after the last line before the first loaded header (npos: at the very top).
  std::uint32_t default_insert_after = npos;
  ini_document_records::RecordTable<Section, 6> sections{records};  // [0] is DEFAULT, always there
  // All sections but DEFAULT; on the heap, which takes back the tables it outgrows.
  IdTable section_index;
  // The section that the last lookup by name found: a merge looks up the same section for each of
  // its parameters.
  mutable std::string last_section_name;
  mutable std::uint32_t last_section_id = npos;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>
      extra_headers;  // all headers, when >1
  // Filled with the parameter indexes: line -> earlier line of the same name, and the lines that a
  // later one overrides.
  std::unordered_map<std::uint32_t, std::uint32_t> earlier;
  std::unordered_set<std::uint32_t> shadowed;
  // The comment lines that uncomment made parameter lines, with the text they had: deleting such a
  // parameter in the same run gives the comment back, so that setting and deleting it leaves the
  // text as it was.
  std::unordered_map<std::uint32_t, std::string_view> uncommented;

  // --- the line list (document_lines.cpp) ---

  std::uint32_t link_after(std::uint32_t after, Line line);
  std::uint32_t insert_after(std::uint32_t after, std::string_view line_text, LineKind kind,
                             std::uint32_t section);
  void remove(std::uint32_t i, Removal why);
  void set_text(std::uint32_t i, std::string_view line_text);
  // Lets line i hold text that is in the arena already.
  void set_stored_text(std::uint32_t i, std::string_view stored);
  [[nodiscard]] bool in_text(std::string_view line) const;
  // Two records whose bytes stand one right after the other in the loaded text.
  [[nodiscard]] bool adjacent_in_text(const Line& first, const Line& second) const;

  // --- names and sections (document_index.cpp) ---

  // The form of a parameter name under which it is indexed and compared.
  std::string_view key_of(std::string_view name, std::string& scratch) const;
  // A name's key with its name_hash, worked out once for every index that an edit looks into.
  struct Key {
    std::string_view text;
    std::uint32_t hash;
  };
  Key key(std::string_view name, std::string& scratch) const;
  [[nodiscard]] std::string_view param_name_of(std::uint32_t i) const {
    return line_syntax::param_name(lines[i].content());
  }
  [[nodiscard]] std::uint32_t section_id(std::string_view name) const;
  [[nodiscard]] std::uint32_t require_section(std::string_view name) const;
  // The parameter's line in an indexed section, or npos; `hash` is the key's name_hash.
  [[nodiscard]] std::uint32_t indexed_param(std::uint32_t section, std::string_view key,
                                            std::uint32_t hash) const;
  [[nodiscard]] std::uint32_t indexed_param(std::uint32_t section, std::string_view key) const;
  std::uint32_t find_param(std::uint32_t section, std::string_view key);
  std::uint32_t find_param(std::uint32_t section, const Key& key);
  // Where one lookup found a parameter: the section's own line, and the line whose value the
  // section reads (its own, else DEFAULT's); npos where there is none.
  struct Found {
    std::uint32_t own;
    std::uint32_t read;
  };
  Found find(std::uint32_t section, const Key& key);
  void index_section(std::uint32_t section);
  [[nodiscard]] std::string_view ignored_indentation_of(std::uint32_t section) const;
  // Throws std::logic_error for a section whose lines the load did not keep.
  void require_kept_lines(std::uint32_t section) const;
  void index_param(std::uint32_t i, std::uint32_t section, std::string_view name);
  void index_param(std::uint32_t i, std::uint32_t section, const Key& key);
  void unindex_param(std::uint32_t i);
  std::uint32_t add_section(std::string_view name);
  void add_header(std::uint32_t section, std::uint32_t header);
  [[nodiscard]] std::span<const std::uint32_t> headers_of(std::uint32_t section) const;

  // Calls visit(i) for every line of the section's blocks, live or not, headers excluded.
  template <class Visit>
  void for_each_block_line(std::uint32_t section, const Visit& visit) const {
    for (const std::uint32_t header : headers_of(section)) {
      for (std::uint32_t i = lines[header].next;
           i != npos && ini_document_records::in_block(lines[i].kind); i = lines[i].next) {
        visit(i);
      }
    }
  }

  // --- loading (document_load.cpp) ---

  void read(LineSource& source, const KeptLines& kept, HeaderInFront header);
  [[nodiscard]] bool joins(std::uint32_t segment, std::string_view line) const;
  std::uint32_t keep_line(std::string_view line, bool from_text);
  // `delimiter`: where the content's first "=" or ":" stands, when the source knows
  // (LineSource::last_delimiter).
  LineKind kind_of(std::string_view content, line_syntax::OpenValue& open, std::uint32_t section,
                   std::size_t number, std::size_t delimiter = LineSource::delimiter_unknown) const;
  void pass_over(LineSource& source, line_syntax::OpenValue& open, std::uint32_t section,
                 std::size_t& number, const KeptLines* headers_passed) const;
  void join_ready_lines(LineSource& source, line_syntax::OpenValue& open, std::uint32_t section,
                        std::size_t& number, std::uint32_t& segment);
  // The parameter lines of a section as a walk over its blocks finds them, with where their
  // delimiter stands where the walk had to find it anyway (else LineSource::delimiter_unknown), and
  // the last line of a value.
  struct ParamLine {
    std::uint32_t line;
    std::size_t delimiter;
  };
  struct FoundParams {
    std::vector<ParamLine> params;
    std::uint32_t last_value_line = npos;
  };
  // Replaces the segment after line `before` by a record for each of its lines, and returns the
  // last; where `found` is given, it learns of the parameter lines among them.
  std::uint32_t expand_after(std::uint32_t before, FoundParams* found = nullptr);
  void expand_section(std::uint32_t section);
  void expand_all();
  std::uint32_t open_header(std::uint32_t i, std::size_t number);

  // --- values (document_values.cpp) ---

  std::string_view value_view(std::uint32_t i, std::string& scratch) const;
  [[nodiscard]] std::string value_of(std::uint32_t i) const;
  std::uint32_t write_continuations(std::uint32_t after, std::span<const std::string_view> parts,
                                    std::uint32_t section, std::string_view param_indent);

  // How an existing parameter line spaces its parts: everything up to the value (indentation, name,
  // delimiter and the white space around it) and the white space before a trailing comment.
  struct Spacing {
    std::string separator;
    std::string before_comment;
  };
  static Spacing spacing_of(std::string_view content, const line_syntax::ParamLayout& layout);
  static std::size_t last_character(std::string_view s);
  void replace_lines(std::uint32_t i, const std::string& first,
                     std::span<const std::string_view> more);
  void rewrite_param(std::uint32_t i, std::string_view value);
  [[nodiscard]] std::string respaced_separator(std::string_view content) const;
  void append_separator_and_value(std::string& line, std::string_view first_value_line) const;
  std::string_view new_param_line(std::string_view indent, std::string_view name,
                                  std::string_view first_value_line);
  void reset_param(std::uint32_t i, std::string_view value);
  static std::optional<std::string_view> commented_name(std::string_view content);
  [[nodiscard]] std::uint32_t commented_assignment(std::uint32_t section,
                                                   std::string_view key) const;
  void uncomment(std::uint32_t i, std::uint32_t section, std::string_view name,
                 std::string_view value);
  // Turns the section's first comment line that comments out an assignment of the key into the
  // parameter's line; returns whether there was one.
  bool uncomment_first(std::uint32_t section, const Key& key, std::string_view value);
  [[nodiscard]] std::uint32_t last_param_line(std::uint32_t section) const;
  std::uint32_t insertion_point(std::uint32_t section);
  // Adds a parameter that the section lacks, named `name`, whose key is `key`.
  void add_param(std::uint32_t section, std::string_view name, const Key& key,
                 std::string_view value);
  // Puts a parameter's line (and its continuation lines) right below line `after`, indented by
  // `indent`, without indexing it; returns its last line.
  std::uint32_t insert_param(std::uint32_t after, std::uint32_t section, std::string_view name,
                             std::string_view indent, std::string_view value);

  // Puts another occurrence of the parameter on line `model` right below line `after`, written as
  // the model is (indentation, name, separator), holding `value`; returns its last line.
  std::uint32_t insert_occurrence(std::uint32_t after, std::uint32_t model, std::string_view value);

  // --- repeated parameters (ini_document.cpp) ---

  // The section's own lines of the parameter, in document order.
  std::vector<std::uint32_t> occurrences(std::uint32_t section, const Key& key);
  // A section looked up by name (throws SectionNotFound), the parameter's key (a view into
  // `scratch`) and its lines there.
  struct Occurrences {
    std::uint32_t section;
    Key key;
    std::vector<std::uint32_t> lines;
  };
  Occurrences lookup_occurrences(std::string_view section, std::string_view name,
                                 std::string& scratch);
  // Adds an occurrence written as line `model` is, right below the model's last line, and indexes
  // it; returns its line.
  std::uint32_t add_below(std::uint32_t section, std::uint32_t model, std::string_view value);
  // The last line of the parameter whose line is i: its last live continuation line, or i.
  [[nodiscard]] std::uint32_t last_value_line(std::uint32_t i) const;
  // Removes the parameter line i and its continuation lines, without touching the index; a line
  // that uncomment made becomes its comment again.
  void remove_param_lines(std::uint32_t i);
  // Indexes the section's lines of the key again after `before` were its lines: exactly `after`,
  // in document order.
  void reindex(std::uint32_t section, const Key& key, std::span<const std::uint32_t> before,
               std::span<const std::uint32_t> after);

  // A parameter read from the lines as loading left them: its key and its value, views into the
  // lines or, for a value with continuation lines, into strings that the caller keeps.
  struct LoadedItem {
    std::string_view name;
    std::string_view value;
  };
  void loaded_items(std::uint32_t section, std::vector<LoadedItem>& items,
                    std::list<std::string>& joined_values) const;

  // Calls visit(name, value) for each parameter of the section itself, in document order.
  template <class Visit>
  void visit_items(std::uint32_t section, const Visit& visit) {
    // A section that nothing has looked into is read as loaded, segments unsplit: listing every
    // section of a text (a merge input, a listing) then costs no line records and no index.
    require_kept_lines(section);
    if (!sections[section].indexed) {
      // A list costs nothing until a name is folded or a value continued; a deque allocates
      // as it is made, in each of the many sections of a listing or a merge input.
      std::vector<LoadedItem> items;
      std::list<std::string> joined_values;
      loaded_items(section, items, joined_values);
      for (const LoadedItem& item : items) visit(item.name, item.value);
      return;
    }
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
  Items items_of(std::uint32_t section);

  // --- layout (document_layout.cpp) ---

  // A run of blank lines between two lines that hold text, with the places where removed sections
  // stood among them.
  struct BlankRun {
    std::vector<std::uint32_t> lines;
    std::vector<std::size_t> cuts;  // positions in `lines` where removed sections stood
  };
  void tidy_run(BlankRun& run, bool text_before, bool text_after);
  void tidy();
  // Whether the style leaves the header line out.
  [[nodiscard]] static bool header_left_out(const Line& line, const WriteStyle& style);
  // Removes the header lines that the style leaves out. One that begins the text takes the empty
  // line below it along, unless that is the text's own first line.
  void leave_out_headers(const WriteStyle& style);
  // Removes the line after `before` where it is an empty line, or the empty first line of the
  // segment there.
  void remove_empty_line_after(std::uint32_t before);
  // "sectionspace": one empty line above every header, none at the start or at the end.
  void space_sections(bool indentation_ignored);

  // --- writing (document_write.cpp) ---

  [[nodiscard]] bool needs_guard(const Line& line, const line_syntax::OpenValue& open) const;
  static bool ends_value(const Line& line);
  [[nodiscard]] line_syntax::OpenValue open_after(const Line& segment) const;
  [[nodiscard]] bool header_follows(const Line& line) const;
  void write_lines(const PieceVisitor& write, std::string_view line_ending) const;
  [[nodiscard]] std::string serialize(std::string_view line_ending) const;
};

namespace ini_document_records {

// The lines of a value: it breaks at "\n", "\r\n" and a lone "\r", the same places where a text
// breaks into lines, so that no written line holds a carriage return.
std::vector<std::string_view> value_lines(std::string_view value);

// Whether the value holds a "\n" or a "\r": whether it has more than one line.
bool has_line_break(std::string_view value);

// The lines of a value as value_lines cuts them, its first apart: a value of one line, as most
// are, costs no allocation.
class ValueLines {
 public:
  explicit ValueLines(std::string_view value);
  [[nodiscard]] std::string_view first() const { return _first; }
  [[nodiscard]] std::span<const std::string_view> further() const {
    return std::span(_all).subspan(_all.empty() ? 0 : 1);
  }

 private:
  std::string_view _first;
  std::vector<std::string_view> _all;  // every line, where there is more than one
};

// The value that reading gives back once `value` is written: white space around the text of each
// of its lines goes, and so does what a ";" after white space would start; further lines that are
// blank go as well.
std::string read_back(std::string_view value);
// Whether read_back(value) is `current`, without building it for a value of one line.
bool reads_back_as(std::string_view value, std::string_view current);

}  // namespace ini_document_records

}  // namespace brevaki
