#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace brevaki {

// What one operation does to the configuration file.
enum class Mode { get, set, del, merge };

// The word that names the operation on the command line, and in --verbose reports and messages.
constexpr std::string_view operation_word(Mode mode) {
  switch (mode) {
    case Mode::get:
      return "--get";
    case Mode::set:
      return "--set";
    case Mode::del:
      return "--del";
    case Mode::merge:
      return "--merge";
  }
  return {};
}

// The operation that a command-line word names, if it names one.
constexpr std::optional<Mode> mode_named(std::string_view word) {
  for (const Mode mode : {Mode::get, Mode::set, Mode::del, Mode::merge}) {
    if (word == operation_word(mode)) return mode;
  }
  return std::nullopt;
}

// How much of what an edit names must already be there (--existing): the file; the file and the
// section; or the file, the section and the parameter.
enum class Existing { file, section, param };

// How --get prints what it found. `plain` is the format without --format: section names, parameter
// names or bare values, one per line.
enum class Format { plain, ini, lines, sh, json };

// The format that --format=NAME chooses, if NAME is one.
constexpr std::optional<Format> format_named(std::string_view name) {
  if (name == "sh") return Format::sh;
  if (name == "ini") return Format::ini;
  if (name == "lines") return Format::lines;
  if (name == "json") return Format::json;
  return std::nullopt;
}

// Whether and how --backup keeps the old file, in GNU's words: `none` keeps nothing; `simple`
// keeps "FILE~", replaced by each run; `numbered` keeps "FILE.~N~", with N one more than the
// highest already there; `existing` is numbered where the file has numbered backups, else simple.
enum class BackupControl { none, simple, existing, numbered };

// The control that NAME chooses, if it names one: a control word, one of its synonyms (off, never,
// nil, t) or a prefix that only one of them begins with, as cp takes them.
constexpr std::optional<BackupControl> backup_control_named(std::string_view name) {
  struct Word {
    std::string_view word;
    BackupControl control;
  };
  constexpr std::array<Word, 8> words{{{"none", BackupControl::none},
                                       {"off", BackupControl::none},
                                       {"simple", BackupControl::simple},
                                       {"never", BackupControl::simple},
                                       {"existing", BackupControl::existing},
                                       {"nil", BackupControl::existing},
                                       {"numbered", BackupControl::numbered},
                                       {"t", BackupControl::numbered}}};
  if (name.empty()) return std::nullopt;
  std::optional<BackupControl> found;
  for (const Word& entry : words) {
    if (entry.word == name) return entry.control;
    if (!entry.word.starts_with(name)) continue;
    // A prefix of words with different meanings ("n": none, never, nil, numbered) chooses none.
    if (found && *found != entry.control) return std::nullopt;
    found = entry.control;
  }
  return found;
}

// How a backup is named once `existing` has been decided for the file: "FILE~" (or the file with
// another simple suffix), or "FILE.~N~".
enum class BackupNaming { simple, numbered };

// What a run keeps of a file it writes: how the backup is named, and the suffix of a simple one.
struct BackupRequest {
  BackupNaming naming = BackupNaming::simple;
  std::string simple_suffix = "~";
};

// The --ini-options items, each a flag of its own.
struct IniOptions {
  bool nospace = false;       // "name=value" lines
  bool nospaceedit = false;   // "name=value" in the lines an edit writes, the others as they are
  bool space = false;         // "name = value" lines
  bool sectionspace = false;  // one blank line between sections
  bool ignoreindent = false;  // leading white space is not part of a line
  bool uncomment = false;     // a new parameter takes the place of its commented-out line

  // Turns on the option that an --ini-options item names; false for a name it does not know.
  constexpr bool set_named(std::string_view item) {
    if (item == "nospace") return nospace = true;
    if (item == "nospaceedit") return nospaceedit = true;
    if (item == "space") return space = true;
    if (item == "sectionspace") return sectionspace = true;
    if (item == "ignoreindent") return ignoreindent = true;
    if (item == "uncomment") return uncomment = true;
    return false;
  }
};

// How the items of a list value are split and joined (--list, --list-sep).
struct ListSeparator {
  enum class Kind {
    comma,        // at commas, joined by "," or ", " as the value already has it
    white_space,  // at any run of white space, joined by the value's first gap
    exact,        // at exactly `text`, joined by it
  };
  Kind kind = Kind::comma;
  std::string text;  // the separator of Kind::exact

  // The separator that --list-sep=TEXT chooses: an empty text means any white space.
  static ListSeparator from_option(std::string text) {
    if (text.empty()) return {.kind = Kind::white_space, .text = {}};
    return {.kind = Kind::exact, .text = std::move(text)};
  }
};

// One operation of the command line with the words that followed its operation word.
struct Operation {
  Mode mode = Mode::get;
  std::optional<std::string> config_file;
  std::optional<std::string> section;
  std::optional<std::string> param;
  std::optional<std::string> value;

  bool operator==(const Operation&) const = default;
};

}  // namespace brevaki
