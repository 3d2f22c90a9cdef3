#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "cli/brevaki.hpp"
#include "ini/failures.hpp"
#include "ini/line_syntax.hpp"
#include "ini/text.hpp"
#include "query/printers.hpp"
#include "state/output_sink.hpp"
#include "state/process.hpp"

namespace brevaki {

namespace {

enum class Opt { all, backup, check, del, diff, existing, format, get, help, ini_options, inplace, list,
                 list_sep, merge, output, set, verbose, version };

// Every option returns its own value: glibc does not call a prefix ambiguous when the candidates
// share flag and value.
constexpr std::array<option, 19> long_options{{
    {"all",         no_argument,       nullptr, static_cast<int>(Opt::all)},
    {"backup",      optional_argument, nullptr, static_cast<int>(Opt::backup)},
    {"check",       no_argument,       nullptr, static_cast<int>(Opt::check)},
    {"del",         no_argument,       nullptr, static_cast<int>(Opt::del)},
    {"diff",        no_argument,       nullptr, static_cast<int>(Opt::diff)},
    {"existing",    required_argument, nullptr, static_cast<int>(Opt::existing)},
    {"format",      required_argument, nullptr, static_cast<int>(Opt::format)},
    {"get",         no_argument,       nullptr, static_cast<int>(Opt::get)},
    {"help",        no_argument,       nullptr, static_cast<int>(Opt::help)},
    {"ini-options", required_argument, nullptr, static_cast<int>(Opt::ini_options)},
    {"inplace",     no_argument,       nullptr, static_cast<int>(Opt::inplace)},
    {"list",        no_argument,       nullptr, static_cast<int>(Opt::list)},
    {"list-sep",    required_argument, nullptr, static_cast<int>(Opt::list_sep)},
    {"merge",       no_argument,       nullptr, static_cast<int>(Opt::merge)},
    {"output",      required_argument, nullptr, static_cast<int>(Opt::output)},
    {"set",         no_argument,       nullptr, static_cast<int>(Opt::set)},
    {"verbose",     no_argument,       nullptr, static_cast<int>(Opt::verbose)},
    {"version",     no_argument,       nullptr, static_cast<int>(Opt::version)},
    {nullptr,       0,                 nullptr, 0},
}};

constexpr std::string_view usage_text = R"(A utility for manipulating ini files

Usage: %s --set [OPTION]...   config_file section   [param] [value]
  or:  %s --get [OPTION]...   config_file [section] [param]
  or:  %s --del [OPTION]...   config_file section   [param] [list value]
  or:  %s --merge [OPTION]... config_file [section]

SECTION can be empty ("") or "DEFAULT" in which case,
params not in a section, i.e. global parameters are operated on.
If 'DEFAULT' is used with --set, an explicit [DEFAULT] section is added.

Multiple --set|--del|--get operations for a config_file can be specified.

Options:

  --all              Act on every line of a parameter that occurs more than
                       once: --get lists every value, --set leaves one
                       line, --set --list and --del --list treat each line
                       as one item, --merge gives a repeated key exactly
                       the input's lines
  --backup[=CONTROL] When writing the file, keep the old one as FILE~
                       ('simple'), as FILE.~N~ ('numbered'), as FILE has
                       them ('existing', the default) or not ('none');
                       VERSION_CONTROL and SIMPLE_BACKUP_SUFFIX as for cp
  --check            Do everything but write: report, and with --diff show,
                       what the run would change
  --diff             Write a unified diff of the changes to stdout
  --existing[=WHAT]  For --set, --del and --merge, fail if item is missing,
                       where WHAT is 'file', 'section', or 'param',
                       or if WHAT not specified; all specified items.
  --format=FMT       For --get, select the output FMT.
                       Formats are 'sh','ini','lines','json'
  --ini-options=OPT  Set options for handling ini files.  Options are:
                       'nospace': use format name=value not name = value
                       'nospaceedit': use name=value in the lines an
                         edit writes, leaving the others as they are
                       'space': ensure name = value format
                       'sectionspace': ensure one blank line between sections
                       'ignoreindent': ignore leading whitespace
                       'uncomment': add a missing param in place of its
                         first commented-out assignment ('#param = v')
  --inplace          Lock and write files in place.
                       This is not atomic but has less restrictions
                       than the default replacement method.
  --list             For --set and --del, update a list (set) of values.
                       Items compare without surrounding whitespace;
                       adding one that holds the delimiter fails.
  --list-sep=STR     Delimit list values with "STR" instead of " ,".
                       An empty STR means any whitespace is a delimiter.
  --output=FILE      Write output to FILE instead. '-' means stdout
  --verbose          Indicate on stderr if changes were made
  --help             Write this help to stdout
  --version          Write version to stdout
)";

std::optional<Existing> existing_named(std::string_view name) {
  // A bare --existing asks for everything the operation names.
  if (name.empty() || name == "param") return Existing::param;
  if (name == "file") return Existing::file;
  if (name == "section") return Existing::section;
  return std::nullopt;
}

// The control of a bare --backup, as cp takes it: VERSION_CONTROL where it is set and not empty,
// else `existing`. A word that names no control ends the run.
BackupControl backup_control_from_environment() {
  const char* const chosen = std::getenv("VERSION_CONTROL");
  if (chosen == nullptr || *chosen == '\0') return BackupControl::existing;
  const std::optional<BackupControl> control = backup_control_named(chosen);
  if (!control) throw Fatal(std::string("VERSION_CONTROL not recognized: ") + chosen);
  return *control;
}

// The suffix of a simple backup: SIMPLE_BACKUP_SUFFIX, unless it is empty or holds a "/", which
// would put the backup elsewhere; cp falls back to "~" then too.
std::string simple_backup_suffix_from_environment() {
  const char* const suffix = std::getenv("SIMPLE_BACKUP_SUFFIX");
  if (suffix == nullptr || *suffix == '\0' || std::strchr(suffix, '/') != nullptr) return "~";
  return suffix;
}

// Only full names count here: an abbreviated option that takes a value does not claim the next word.
bool takes_value(std::string_view word) {
  if (word.find('=') != std::string_view::npos) return false;
  const std::string_view name = word.substr(2);
  return std::any_of(long_options.begin(), long_options.end(), [&](const option& entry) {
    return entry.name != nullptr && entry.has_arg == required_argument && name == entry.name;
  });
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    items.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return items;
    start = end + 1;
  }
}

// The words of one operation: its operation word, then the config file, section, param and value
// as far as they were given. Words beyond those are not used.
using OperationWords = std::vector<std::string>;

struct Grouping {
  std::vector<std::string> option_words;
  std::vector<OperationWords> operations;
};

Operation operation_from(const OperationWords& words) {
  Operation operation{.mode = mode_named(words.front()).value_or(Mode::get)};
  std::optional<std::string>* const fields[] = {&operation.config_file, &operation.section,
                                                &operation.param, &operation.value};
  for (std::size_t i = 0; i < std::size(fields) && i + 1 < words.size(); ++i) {
    *fields[i] = words[i + 1];
  }
  return operation;
}

// Options may stand anywhere, also between the words of an operation; "--" hands every remaining
// word to the current operation, so a value may begin with "--".
Grouping group_words(const std::vector<std::string>& words) {
  Grouping grouping;
  bool value_follows = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (value_follows) {
      grouping.option_words.push_back(word);
      value_follows = false;
    } else if (mode_named(word)) {
      grouping.operations.push_back({word});
    } else if (word == "--") {
      if (!grouping.operations.empty()) {
        auto& current = grouping.operations.back();
        current.insert(current.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                       words.end());
      }
      break;
    } else if (word.starts_with("--")) {
      grouping.option_words.push_back(word);
      value_follows = takes_value(word);
    } else if (!grouping.operations.empty()) {
      grouping.operations.back().push_back(word);
    } else {
      error("Unknown operation: " + word);
      break;
    }
  }
  return grouping;
}

void check_utf8(const std::vector<std::string>& words) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    // Such bytes would make the edited file unreadable to the next run.
    if (text::invalid_utf8_offset(words[i])) {
      throw Fatal("argument " + std::to_string(i) + " is not valid UTF-8");
    }
  }
}

// Applies one option the parser accepted; a value it cannot use ends the run. --list and --list-sep
// only take effect together, once every option has been applied.
void apply_option(Brevaki& brevaki, Opt option, const std::string& argument, bool& list_chosen,
                  ListSeparator& list_separator) {
  switch (option) {
    case Opt::help:
      brevaki.show_help();
      throw EarlyExit{};
    case Opt::version:
      standard_output().write("brevaki " BREVAKI_VERSION "\n");
      throw EarlyExit{};
    case Opt::verbose:
      brevaki.verbose = true;
      break;
    case Opt::all:
      brevaki.all_occurrences = true;
      break;
    case Opt::format:
      if (const std::optional<Format> format = format_named(argument)) {
        brevaki.format = *format;
      } else {
        throw UsageFailure("--format not recognized: " + argument);
      }
      break;
    case Opt::ini_options:
      brevaki.set_ini_options(argument);
      break;
    case Opt::existing:
      brevaki.existing = existing_named(argument);
      if (!brevaki.existing) {
        throw UsageFailure("--existing item not recognized: " + argument);
      }
      break;
    case Opt::inplace:
      brevaki.inplace = true;
      break;
    case Opt::check:
      brevaki.check = true;
      break;
    case Opt::diff:
      brevaki.diff = true;
      break;
    case Opt::backup:
      brevaki.backup =
          argument.empty() ? backup_control_from_environment() : backup_control_named(argument);
      if (!brevaki.backup) {
        throw UsageFailure("--backup control not recognized: " + argument);
      }
      brevaki.simple_backup_suffix = simple_backup_suffix_from_environment();
      break;
    case Opt::list:
      list_chosen = true;
      break;
    case Opt::list_sep:
      list_separator = ListSeparator::from_option(argument);
      break;
    case Opt::output:
      brevaki.output = argument;
      break;
    case Opt::del:
    case Opt::get:
    case Opt::merge:
    case Opt::set:
      break;  // only an abbreviated operation word reaches the parser, and it means nothing there
  }
}

}  // namespace

std::string Brevaki::usage() const {
  const std::string& invocation = args.front();
  const std::string name = invocation.substr(invocation.rfind('/') + 1);
  std::string text;
  for (std::size_t start = 0;;) {
    const std::size_t mark = usage_text.find("%s", start);
    text += usage_text.substr(start, mark - start);
    if (mark == std::string_view::npos) break;
    text += name;
    start = mark + 2;
  }
  return text;
}

void Brevaki::show_help() const {
  const std::string text = usage();
  if (file_is_closed(STDOUT_FILENO)) {
    std::ignore = ::write(STDERR_FILENO, text.data(), text.size());
  } else {
    standard_output().write(text);
  }
}

std::vector<Operation> Brevaki::parse_options() {
  std::vector<std::string> words = args;
  for (std::size_t i = 0; i < words.size() && words[i] != "--"; ++i) {
    // A bare --existing never takes the following word as its value.
    if (words[i] == "--existing") words[i] = "--existing=";
  }
  check_utf8(words);
  const Grouping grouping = group_words(words);
  apply_options(grouping.option_words);

  if (grouping.operations.empty()) {
    throw UsageFailure("One of --set|--del|--get|--merge must be specified");
  }
  choose_printer();
  std::vector<Operation> operations;
  std::optional<Mode> previous_mode;
  for (const OperationWords& operation_words : grouping.operations) {
    Operation& operation = operations.emplace_back(operation_from(operation_words));
    check_operation(operation, previous_mode);
    previous_mode = operation.mode;
  }

  check_write_options();
  if (!section_explicit_default) section_explicit_default = false;
  if (!output || output->empty()) output = config_file;
  if (file_is_closed(STDOUT_FILENO) && (output == "-" || mode == Mode::get || diff)) {
    throw Fatal("stdout is closed");
  }
  return operations;
}

void Brevaki::apply_options(const std::vector<std::string>& option_words) {
  const std::string& invocation = args.front();
  std::string name = invocation.substr(invocation.rfind('/') + 1);
  std::vector<char*> argv{name.data()};
  std::vector<std::string> storage(option_words);
  for (std::string& word : storage) argv.push_back(word.data());
  argv.push_back(nullptr);

  // The parser sees every word before any option takes effect: a word it rejects fails the run
  // wherever --help or --version stands.
  std::vector<std::pair<Opt, std::string>> parsed;
  optind = 0;  // a full reset of glibc's parser state
  opterr = 1;
  while (true) {
    const int code = getopt_long(static_cast<int>(argv.size() - 1), argv.data(), "",
                                 long_options.data(), nullptr);
    if (code == -1) break;
    if (code == '?' || code == ':') throw UsageFailure("");
    parsed.emplace_back(static_cast<Opt>(code), optarg != nullptr ? optarg : "");
  }

  bool list_chosen = false;
  ListSeparator list_separator;
  for (const auto& [option, argument] : parsed) {
    apply_option(*this, option, argument, list_chosen, list_separator);
  }
  if (list_chosen) list = list_separator;
}

// --check, --diff and --backup are about the file that an edit writes, which a --get run has not;
// and the diff and the edited text cannot share standard output. --check takes --backup, and
// backs up nothing, so that a command line stays valid with --check added.
void Brevaki::check_write_options() const {
  if (mode == Mode::get) {
    if (check) throw UsageFailure("--check can't be used with --get");
    if (diff) throw UsageFailure("--diff can't be used with --get");
    if (backup) throw UsageFailure("--backup can't be used with --get");
  }
  if (!diff) return;
  if (output == "-") throw UsageFailure("--diff can't be used with --output=-");
  if ((!output || output->empty()) && config_file == "-") {
    throw UsageFailure("--diff can't be used with the config file - unless --output names a file");
  }
}

// The last --ini-options counts, as a whole.
void Brevaki::set_ini_options(const std::string& argument) {
  ini_options = {};
  for (const std::string& item : split(argument, ',')) {
    if (!ini_options.set_named(item) && !item.empty()) {
      throw UsageFailure("--ini-options not recognized: " + item);
    }
  }
  if (ini_options.nospace && ini_options.space) {
    throw Fatal("--ini-options=space,nospace are mutually exclusive");
  }
  if (ini_options.nospaceedit && ini_options.space) {
    throw Fatal("--ini-options=space,nospaceedit are mutually exclusive");
  }
}

void Brevaki::choose_printer() {
  FdSink& out = standard_output();
  switch (format) {
    case Format::lines:
      printer = std::make_unique<PrintLines>(out);
      break;
    case Format::sh:
      printer = std::make_unique<PrintSh>(out);
      break;
    case Format::json:
      printer = std::make_unique<PrintJson>(out);
      break;
    case Format::ini:
      if (ini_options.nospace) {
        printer = std::make_unique<PrintIniNoSpace>(out);
      } else {
        printer = std::make_unique<PrintIni>(out);
      }
      break;
    case Format::plain:
      printer = std::make_unique<Print>(out);
      break;
  }
}

void Brevaki::check_operation(Operation& operation, std::optional<Mode> previous_mode) {
  if (previous_mode && *previous_mode != operation.mode) {
    const auto is_edit = [](Mode m) { return m == Mode::set || m == Mode::del; };
    if (!is_edit(*previous_mode) || !is_edit(operation.mode)) {
      throw UsageFailure("--get|--merge modes can't be mixedwith --set|--del");
    }
  } else if (previous_mode == Mode::merge) {
    throw UsageFailure("--merge mode can't be repeated");
  }
  if (config_file && !config_file->empty() && operation.config_file &&
      *operation.config_file != *config_file) {
    throw UsageFailure("Can't operate on multiple files");
  }
  set_operation(operation);

  if (!config_file) throw UsageFailure("");
  if (!section && (mode == Mode::set || mode == Mode::del)) throw UsageFailure("");
  if (param && mode == Mode::merge) throw UsageFailure("");
  if (value && mode != Mode::set && !(mode == Mode::del && list)) {
    throw UsageFailure("A value should not be specified with " + std::string(operation_word(mode)));
  }
  check_default_section(operation);
  // A shell variable holds one value: repeated names would overwrite one another.
  if (all_occurrences && mode == Mode::get && format == Format::sh && !param) {
    throw Fatal("--all with --format=sh needs a parameter: its values are printed as words");
  }
  if (mode == Mode::merge && format == Format::sh) {
    throw Fatal("sh format input is not supported at present");
  }
  if (section && section->find_first_of("[]") != std::string::npos) {
    throw Fatal("section names should not contain '[' or ']': " + *section);
  }
  if (param && param->starts_with('[')) {
    throw Fatal("param names should not start with '[': " + *param);
  }
  if (param && param->find('=') != std::string::npos) {
    std::string message = "param names should not contain '=': " + *param;
    if (!ini_options.nospace) message += "\nUse --ini-options=nospace if you want that format";
    throw Fatal(message);
  }
  check_storable_words();
}

// Names and values that no line of the file can hold. Written anyway they would leave a file that
// no later run can read, a comment in place of the parameter or of part of its value, or a line
// that continues the value above it, while the run reported success. Checked here, before the file
// is opened, so that a refused run does not even create it.
void Brevaki::check_storable_words() const {
  const auto has_line_break = [](const std::string& name) {
    return name.find_first_of("\r\n") != std::string::npos;
  };
  if (section && has_line_break(*section)) {
    throw Fatal("section names should not contain line breaks");
  }
  if (!param) return;
  if (has_line_break(*param)) throw Fatal("param names should not contain line breaks");
  if (mode != Mode::set) return;
  const bool ignoreindent = ini_options.ignoreindent;
  if (value && ignoreindent && has_line_break(*value)) {
    throw Fatal(unindentable_value_message(*value));
  }
  // A list item is checked once it has joined the list, whose separator decides.
  const std::optional<ValueProblem> problem = value && !list ? value_problem(*value) : std::nullopt;
  if (problem) throw Fatal(unwritable_value_message(*problem, *value));
  if (!ignoreindent && text::leading_space(*param) > 0) {
    throw Fatal("param names should not start with white space: '" + *param + "'");
  }
  // Under "ignoreindent" the leading white space becomes the line's indentation.
  const std::string_view name = ignoreindent ? text::trim_left(*param) : *param;
  if (name.empty()) throw Fatal("param names should not be empty");
  // Reading trims the name: "p " would be written as "p  = 1", read back as "p", and never found.
  if (text::trailing_space(name) > 0) {
    throw Fatal("param names should not end with white space: '" + *param + "'");
  }
  if (name.find(':') != std::string_view::npos) {
    throw Fatal("param names should not contain ':': " + *param);
  }
  if (name.find_first_of("#;%") == 0) {
    throw Fatal("param names should not start with '#', ';' or '%': " + *param);
  }
}

// The default section may be named "" or "DEFAULT", but one run names it one way only: the choice
// decides whether an explicit header stays in the written file.
void Brevaki::check_default_section(Operation& operation) {
  if (!section) return;
  const bool empty = section->empty();
  const bool named = *section == default_section;
  if (section_explicit_default && ((empty && *section_explicit_default) ||
                                   (named && !*section_explicit_default))) {
    throw Fatal("Conflicting " + std::string(default_section) + " section specifications");
  }
  if (!section_explicit_default && (empty || named)) section_explicit_default = named;
  if (empty) {
    section = default_section;
    operation.section = default_section;
  }
}

}  // namespace brevaki
