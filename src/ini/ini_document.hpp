#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ini/line_source.hpp"

namespace brevaki {

// The section of the global parameters, which every section inherits, and the line that heads it.
inline constexpr std::string_view default_section = "DEFAULT";
inline constexpr std::string_view default_header = "[DEFAULT]";

// The value that a bare name (a line that is a name alone, as "skip-name-resolve") reads as, and
// that makes a parameter a bare name when written. It ends in a byte that UTF-8 text never holds,
// so no file, merge input or command-line word can spell it.
inline constexpr std::string_view bare_name_value = "brevaki_no_arg\xFF";

// Whether the value is a bare name's: bare_name_value alone, or before the lines that continue it.
// The byte that ends the marker, which no UTF-8 text holds, is asked about first: a listing asks
// about every value it prints.
inline bool is_bare_name_value(std::string_view value) {
  const std::size_t size = bare_name_value.size();
  return value.size() >= size && value[size - 1] == bare_name_value.back() &&
         value.starts_with(bare_name_value) && (value.size() == size || value[size] == '\n');
}

// How parameter names compare: folded to lower case, or exactly as written.
enum class NameCase { fold, preserve };
// The separator of a parameter line that the document creates: " = " or "=".
enum class Delimiters { spaced, tight };
// Whether a line whose value changes takes that separator too. Where every line read has been given
// it, except a line whose value begins with ";", which it would turn into another value, an edited
// line must have it as well, or the next run would find it respaced.
enum class Respace { no, yes };

// Whether an indented line may continue the value above it ("ignoreindent": every line is read as
// if it stood in the first column, and keeps its indentation).
enum class Indentation { continues_values, ignored };

// What an edit of one parameter finds before it writes anything.
struct ParamState {
  // The value that reading the section gives: its own or, failing that, DEFAULT's. A view that
  // lasts while the edit decides.
  std::optional<std::string_view> value;
  bool own = false;  // the section itself holds the parameter
};

// How an edit writes a parameter once it has seen its state.
enum class ParamWrite {
  none,         // leaves the document as it is
  value,        // as set_value
  fresh_line,   // as reset_param
  uncommented,  // as uncomment_param where a comment line fits, else as set_value
};

struct ParamEdit {
  ParamWrite write = ParamWrite::none;
  std::string_view value;  // must last until edit_param returns
};

// What an edit did to the parameter's lines.
enum class ParamOutcome { untouched, rewritten, added, uncommented };

// Chooses the write from what the lookup found; may throw to stop the edit before it writes.
using ParamEditor = std::function<ParamEdit(const ParamState& state)>;

// Takes one parameter line of a section: the number of the section's header it stands under
// (0 for the first), the parameter's name and its value, views that last until it returns.
using OccurrenceVisitor =
    std::function<void(std::size_t block, std::string_view name, std::string_view value)>;

using Item = std::pair<std::string, std::string>;
// A parameter's name and the values of its lines, in document order.
struct NamedValues {
  std::string name;
  std::vector<std::string> values;
};
using Items = std::vector<Item>;
// Takes a parameter's name and value, views that last until it returns.
using ItemVisitor = std::function<void(std::string_view name, std::string_view value)>;
// Takes one piece of a document's text.
using PieceVisitor = std::function<void(std::string_view piece)>;

// Which sections' lines a load keeps. Every section's header is kept, so that every section can be
// named and found, and DEFAULT's lines always are, as every section inherits them. A section whose
// lines are not kept can be named but not read: that suits a query of a few sections of a large
// text, which then need not stay in memory, and lines that no operation reads cost no record.
struct KeptLines {
  bool all = true;
  std::vector<std::string> sections;  // those kept besides DEFAULT, when not all are
  // Whether the document knows the sections whose lines it does not keep, by their headers. A
  // query whose every operation names its section is asked about no other: their headers are
  // checked and then passed over like their lines.
  bool other_sections = true;
};

// Whether a load puts a "[DEFAULT]" header in front of the text: it gives global parameters above
// the first header a section, and a global parameter added later a place above the first section.
// Write-back leaves it out unless WriteStyle says to keep it.
enum class HeaderInFront { no, added };

// The layout that write-back decides for the whole text, beyond what the edits did to lines.
struct WriteStyle {
  // Whether the "[DEFAULT]" header that the load put in front is written.
  bool added_header_kept = true;
  // Whether every "[DEFAULT]" header line goes: the run deleted every global parameter.
  bool default_headers_removed = false;
  // "sectionspace": one empty line above every header, none at the start or at the end.
  bool sections_spaced = false;
  // "ignoreindent": an indented header counts as a header for the spacing.
  bool indentation_ignored = false;
};

// An editable INI document that writes every line no operation touched back exactly as it was read.
// Owns the lines it was given (as views into the loaded text where they are unchanged), the section
// and parameter indexes, and the lines that edits create. "DEFAULT" is the default section.
class IniDocument {
 public:
  explicit IniDocument(NameCase name_case = NameCase::fold,
                       Delimiters delimiters = Delimiters::spaced, Respace respace = Respace::no,
                       Indentation indentation = Indentation::continues_values);
  IniDocument(const IniDocument&) = delete;
  IniDocument& operator=(const IniDocument&) = delete;
  IniDocument(IniDocument&& other) noexcept;
  IniDocument& operator=(IniDocument&& other) noexcept;
  ~IniDocument();

  // Reads lines until the source returns an empty one. Throws MissingSectionHeader for a parameter
  // line before the first header, ParseError for a line of no known kind. Every line is read and
  // checked whatever is kept. Reading a section whose lines were not kept (indexing, listing or
  // editing it) throws std::logic_error: the caller chose what to keep.
  void load(LineSource& source, const KeptLines& kept = {},
            HeaderInFront header = HeaderInFront::no);
  // The whole document as text, as write_pieces gives it.
  [[nodiscard]] std::string serialize(std::string_view line_ending = "\n") const;
  // Gives the text the layout that the style asks for; edits no parameter.
  void finish_layout(const WriteStyle& style);
  // Calls write for each piece of the text that serialize returns, in order: every line as it
  // stands, the lines and line breaks that the document makes ended by `line_ending`. A piece is a
  // view into the loaded text, into the document's own storage or into static storage; it stays
  // valid and unchanged through later edits, until the document is loaded again or destroyed, so
  // that a large text can be written out from where its bytes already are.
  void write_pieces(const PieceVisitor& write, std::string_view line_ending = "\n") const;
  // How many line records the document holds, removed ones among them: write_pieces hands out
  // about one piece a record, seldom more, so a caller that collects the pieces makes room once.
  [[nodiscard]] std::size_t record_count() const;

  [[nodiscard]] bool section_exists(std::string_view section) const;
  // Appends an empty section after every existing line.
  void create_section(std::string_view section);
  // Throws SectionNotFound or ParamNotFound.
  [[nodiscard]] std::string get_value(std::string_view section, std::string_view name) const;
  // As get_value, with nothing for a missing parameter: probing costs no exception.
  [[nodiscard]] std::optional<std::string> find_value(std::string_view section,
                                                      std::string_view name) const;
  // Whether the section itself holds the parameter; DEFAULT's inherited ones do not count. Throws
  // SectionNotFound.
  [[nodiscard]] bool has_param(std::string_view section, std::string_view name) const;
  void set_value(std::string_view section, std::string_view name, std::string_view value);
  // Writes the parameter's line afresh where it stands: the name as the line has it, the standard
  // separator and the value, without the line's comment. Throws SectionNotFound or ParamNotFound.
  void reset_param(std::string_view section, std::string_view name, std::string_view value);
  // Where the section lacks the parameter, turns the first of its comment lines that comments out
  // an assignment of it into the parameter's line, in its place: one ";", "#" or "%", then what
  // reads as a parameter line of that name ("#name = v", "; name: v"). The line is written as a new
  // one would be: the name as the comment spells it, the standard separator and the value; what
  // the comment held after its name goes. Returns whether a line was turned. Throws
  // SectionNotFound.
  bool uncomment_param(std::string_view section, std::string_view name, std::string_view value);
  // Looks the parameter up once, lets `decide` choose from what it found (the facts that find_value
  // and has_param give), and makes that write without looking the parameter up again. Returns what
  // the write did; a value that is already there, as it would read back, leaves the lines
  // untouched. Throws SectionNotFound, ParamNotFound for a fresh line of a parameter that the
  // section lacks, and whatever decide throws, before anything changes.
  ParamOutcome edit_param(std::string_view section, std::string_view name,
                          const ParamEditor& decide);
  // The section's own parameters and the DEFAULT ones it does not define. Throws SectionNotFound.
  [[nodiscard]] Items section_items(std::string_view section) const;
  [[nodiscard]] Items default_items() const;
  // Calls visit for each of the section's own parameters, as section_items lists them, without the
  // inherited DEFAULT ones: listing a large text this way makes no string per parameter. Throws
  // SectionNotFound.
  void for_each_own_item(std::string_view section, const ItemVisitor& visit) const;
  [[nodiscard]] std::vector<std::string> section_names() const;
  // Returns whether the parameter existed. Throws SectionNotFound.
  bool delete_param(std::string_view section, std::string_view name);

  // Repeated parameters. A name may stand on several lines of a section on purpose (systemd's
  // ExecStartPre=, PHP's extension=, git's multi-valued variables); each line is an occurrence.

  // Every value of the parameter, one for each line that holds it, in document order: the
  // section's own lines, or DEFAULT's where the section has none. Empty where neither has it.
  // Throws SectionNotFound.
  [[nodiscard]] std::vector<std::string> all_values(std::string_view section,
                                                    std::string_view name) const;
  // Whether one of the section's own lines of the parameter holds the value, as it would read
  // back. Throws SectionNotFound.
  [[nodiscard]] bool holds_occurrence(std::string_view section, std::string_view name,
                                      std::string_view value) const;
  // Calls visit for every parameter line of the section's blocks, repeated names included, in
  // document order. Throws SectionNotFound.
  void for_each_occurrence(std::string_view section, const OccurrenceVisitor& visit) const;
  // The section's parameters grouped by name: each name once, where it first occurs, with the
  // values of its lines in order. One group for each header of the section with
  // Grouping::by_header (DEFAULT's headers count as one), or one for the whole section. Throws
  // SectionNotFound.
  enum class Grouping { by_header, whole_section };
  [[nodiscard]] std::vector<std::vector<NamedValues>> grouped_occurrences(std::string_view section,
                                                                          Grouping grouping) const;
  // How many headers the section has. Throws SectionNotFound.
  [[nodiscard]] std::size_t header_count(std::string_view section) const;
  // The name of the section of every header but DEFAULT's, in document order: a section whose
  // header occurs twice is named twice.
  [[nodiscard]] std::vector<std::string> section_names_by_header() const;
  // Removes the section's occurrences of the parameter but the first; returns how many went.
  // Throws SectionNotFound.
  std::size_t keep_first_occurrence(std::string_view section, std::string_view name);
  // Adds a line for the parameter right below its last occurrence in the section, indented as
  // that one is, or where a new parameter goes where there is none. Throws SectionNotFound.
  void add_occurrence(std::string_view section, std::string_view name, std::string_view value);
  // Removes the section's occurrences whose value is `value` as it would read back; returns how
  // many went. Throws SectionNotFound.
  std::size_t delete_occurrences(std::string_view section, std::string_view name,
                                 std::string_view value);
  // Gives the section exactly these occurrences of the parameter, in order, by position: the n-th
  // line takes the n-th value, and is left untouched where it already holds it; lines beyond the
  // values go, and values beyond the lines are added below the last. Returns whether the text
  // changed. Throws SectionNotFound.
  bool set_occurrences(std::string_view section, std::string_view name,
                       std::span<const std::string_view> values);
  // Returns whether the section existed.
  bool delete_section(std::string_view section);
  // Removes the runs of blank lines that deleted sections left behind.
  void tidy_layout();
  // Where the section's lines give the lines it gains no indentation, they take `indent`. Throws
  // SectionNotFound.
  void indent_new_lines(std::string_view section, std::string_view indent);

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace brevaki
