#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ini/failures.hpp"
#include "ini/ini_document.hpp"
#include "state/options.hpp"

namespace brevaki {

// Defined in the layers above, which create them; the state only holds them.
class LockedFile;
class Print;
class TextPieces;

// What keeps the value from reading back as it is once written as a parameter's value, if anything
// does.
std::optional<ValueProblem> value_problem(std::string_view value);
// The message that refuses such a value; line breaks in it are shown escaped, so that the message
// stays one line.
std::string unwritable_value_message(ValueProblem problem, std::string_view value);
// The message that refuses a list item holding the separator, which is absent for any white space.
std::string unlistable_item_message(const std::optional<std::string>& separator,
                                    std::string_view item);
// The message for a value whose lines would read back as parameters of their own: under
// "ignoreindent" a continuation line is read as a line of its own.
std::string unindentable_value_message(std::string_view value);

// The message for a file that cannot be replaced, or not as the same file: the file, why, the OS
// error, and whether --inplace would do instead.
std::string replace_refused_message(const ReplaceRefused& refused);
// The message for a backup that would lose what the file has: the file, what, and the OS error.
std::string backup_refused_message(const BackupRefused& refused);

// The state of one invocation: the option state, the current operation, the documents and every
// fact that passes from loading through editing to write-back. Its methods are defined in the
// folder of their subsystem.
class RunState {
 public:
  RunState() = default;
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;
  ~RunState();

  // Makes the operation current: it fills mode, config file, section, param and value.
  void set_operation(const Operation& operation);

  // Loading.
  // Opens and locks the configuration file as the run needs it; "-" is standard input.
  void open_file(const std::string& filename);
  // The whole text of the opened file; throws Fatal for a text that is not UTF-8, which no parse
  // is to see, or std::system_error.
  std::shared_ptr<const std::string> read_file(const std::string& filename);
  // Opens, reads and loads the file: a query of some sections of a regular file streams it.
  IniDocument parse_file(const std::string& filename, NameCase name_case);
  std::optional<IniDocument> parse_streamed(NameCase name_case);
  // Loads `data`, which it takes over, as the run loads its file: parsed once behind a "[DEFAULT]"
  // line put in front where that is sure to end as the two steps would (the text alone, then
  // behind the header where its first parameters stand above every header or it has no global
  // parameters and no "[DEFAULT]" line of its own), else in those two steps. Throws ParseError.
  enum class Parses { as_needed, two_steps };
  IniDocument load_text(NameCase name_case, Parses parses = Parses::as_needed);
  IniDocument parse_text_once(const std::shared_ptr<const std::string>& text, bool add_default,
                              NameCase name_case);
  // Whether a line of the text begins with "[DEFAULT]".
  [[nodiscard]] static bool has_default_section(std::string_view text);

  // Editing.
  void command_set();
  void set_name_value(std::string_view section, std::optional<std::string_view> param,
                      std::optional<std::string_view> value);
  // --set --all --list: a line of the parameter holds the item afterwards, added below the last
  // one only where none does.
  void ensure_occurrence(std::string_view section, std::string_view param,
                         std::string_view item);
  void command_del();
  void command_merge();
  // --merge --all of one input section; returns whether it held any parameter. `merge_item` merges
  // a name that the section holds once.
  bool merge_occurrences(
      std::string_view target, const std::string& merge_section, bool skip_missing_section,
      const std::function<void(std::string_view, std::string_view)>& merge_item);

  // Query.
  void command_get();

  // Write-back.
  // Notes what the operation decides for the "[DEFAULT]" header lines.
  void note_default_header(const Operation& operation);
  // The layout that write-back gives the whole text.
  [[nodiscard]] WriteStyle write_style() const;
  // The text to write, as pieces: views into the text as read for the lines that stand as read.
  TextPieces build_output();
  void write_output(const TextPieces& text);
  // Write the file, keeping a backup of its old state when one is asked for. The text is the
  // pieces in order; a string is one piece.
  static void file_replace(const std::string& name, std::span<const std::string_view> pieces,
                           const std::optional<BackupRequest>& backup = std::nullopt);
  static void file_replace(const std::string& name, std::string_view data,
                           const std::optional<BackupRequest>& backup = std::nullopt) {
    file_replace(name, std::span(&data, 1), backup);
  }
  static void file_rewrite(const std::string& name, std::span<const std::string_view> pieces,
                           const std::optional<BackupRequest>& backup = std::nullopt);
  static void file_rewrite(const std::string& name, std::string_view data,
                           const std::optional<BackupRequest>& backup = std::nullopt) {
    file_rewrite(name, std::span(&data, 1), backup);
  }
  // Makes the missing file with the text, whole before it has its name; fails where a file of
  // that name has appeared meanwhile, which it never replaces.
  static void file_create(const std::string& name, std::span<const std::string_view> pieces);
  [[nodiscard]] static std::string quote_val(std::string_view val);

  // The current operation.
  Mode mode = Mode::get;
  std::optional<std::string> config_file;
  std::optional<std::string> section;
  std::optional<std::string> param;
  std::optional<std::string> value;

  // Options.
  Format format = Format::plain;
  IniOptions ini_options;
  std::optional<Existing> existing;
  bool inplace = false;
  bool check = false;  // do everything but write
  bool diff = false;   // print a unified diff of the text before and after
  std::optional<BackupControl> backup;
  std::string simple_backup_suffix = "~";  // SIMPLE_BACKUP_SUFFIX, where it is usable
  std::optional<std::string> output;
  // Present with --list: the value is a list, and the operation adds or removes one of its items.
  std::optional<ListSeparator> list;
  // --all: the operation acts on every occurrence of a parameter that stands on several lines,
  // not on the last one only.
  bool all_occurrences = false;
  bool verbose = false;
  std::optional<bool> section_explicit_default;
  // Whether --existing asks for the section (and perhaps the parameter) to be there already.
  [[nodiscard]] bool requires_existing_section() const {
    return existing == Existing::section || existing == Existing::param;
  }
  // Shared pointers, whose deleters are fixed where the objects are made: this layer sees only
  // the names of the classes above it.
  std::shared_ptr<Print> printer;

  // Documents and files.
  std::shared_ptr<LockedFile> locked_file;
  // Shared with the documents, which keep unchanged lines as views into it; null when absent.
  std::shared_ptr<const std::string> data;
  std::optional<IniDocument> document;
  // The lines that a query's load keeps: those of the sections its operations read.
  KeptLines kept_lines;
  std::optional<IniDocument> merge_input;

  // The text of the configuration file as read. Compared byte for byte with the text to write,
  // which is written only when it differs: an exact test, and cheaper than a digest of both. The
  // documents keep the same text alive anyway.
  std::shared_ptr<const std::string> text_as_read;

  // What a load found in its text. A load sets them all; the steps after it only read them.
  struct LoadFacts {
    bool header_in_front = false;       // the load put a "[DEFAULT]" header in front of the text
    bool own_default_header = false;    // the text has a "[DEFAULT]" line of its own
    bool bare_names = false;            // the text has lines of a name alone
    bool windows_line_endings = false;  // the first line ends in "\r\n"
    bool byte_order_mark = false;
  };
  LoadFacts loaded;              // the last load's: the configuration file's once it is loaded
  LoadFacts merge_input_loaded;  // the merge input's

  // What the operations decided, each in its turn, for write-back to read.
  // For the "[DEFAULT]" header lines the last operation that names the section decides: deleting
  // the section takes every "[DEFAULT]" line out; setting in it by that name keeps the header that
  // the load put in front of a text without one.
  enum class DefaultHeaderFate { as_loaded, kept, removed };
  struct EditFacts {
    bool removed_section = false;  // a section went, which leaves blank lines to tidy
    DefaultHeaderFate default_header = DefaultHeaderFate::as_loaded;
  };
  EditFacts edits;
};

}  // namespace brevaki
