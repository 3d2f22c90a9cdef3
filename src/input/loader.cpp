#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <tuple>

#include "ini/failures.hpp"
#include "ini/line_source.hpp"
#include "ini/line_syntax.hpp"
#include "ini/text.hpp"
#include "input/file_stream.hpp"
#include "input/line_filter.hpp"
#include "input/locked_file.hpp"
#include "state/process.hpp"
#include "state/run_state.hpp"

namespace brevaki {

namespace {

constexpr std::string_view standard_input_name = "standard input";

std::string display_name(const std::string& filename) {
  return filename == "-" ? std::string(standard_input_name) : filename;
}

// Reads standard input to its end and closes it, so that a second load of "-" in the same run
// finds it closed. Throws std::system_error.
std::string read_standard_input() {
  const std::string name(standard_input_name);
  std::string bytes;
  try {
    bytes = read_to_end(STDIN_FILENO, name);
  } catch (const std::system_error&) {
    std::ignore = ::close(STDIN_FILENO);  // the read error is the one reported
    throw;
  }
  if (::close(STDIN_FILENO) != 0) throw std::system_error(errno, std::generic_category(), name);
  return bytes;
}

// Whether parsing once behind an added "[DEFAULT]" line ends as the two-step load does (parse
// alone, then behind the header unless the text has global parameters under a "[DEFAULT]" header
// or a line that begins with one), for every text on which that one parse succeeds.
//
// A header names DEFAULT only where the nine characters "[DEFAULT]" stand in the text: the name is
// everything between the "[" and the first "]", untrimmed, and neither the filter's one rewrite (the
// delimiter spacing) nor the byte-order mark it strips makes them. Without them the first parse can never keep the document, as DEFAULT can only get
// parameters from lines above the first header, which fail that parse as a missing header. And it
// can fail otherwise only where the parse behind the header fails too: up to the first header or
// parameter both read the same lines alike (the filter, not the document, takes the byte-order
// mark out, so a U+FEFF left in front of the first line is the line's in both), and from the first
// header on both are the same.
bool one_parse_suffices(std::string_view text) {
  return text.find(default_header) == std::string_view::npos;
}

// Ends a streamed load whose text the one parse does not suit: the load of the whole text then
// decides, and reports, as it always does.
struct StreamedLoadAbandoned {};

Indentation indentation_rule(const IniOptions& options) {
  return options.ignoreindent ? Indentation::ignored : Indentation::continues_values;
}

bool is_regular_file(int descriptor) {
  struct stat status {};
  return descriptor >= 0 && ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

// What the filter learnt of the text on the way, which write-back and the printers need.
void note_text_facts(RunState& brevaki, const LineFilter& filter) {
  brevaki.loaded.windows_line_endings = filter.windows_eol.value_or(false);
  brevaki.loaded.byte_order_mark = filter.bom.value_or(false);
  brevaki.loaded.bare_names = filter.has_bare_names;
}

}  // namespace

// A query of a regular file that reads some of its sections reads it a block at a time and keeps
// only the lines of those sections. It takes the single parse behind an added "[DEFAULT]" line,
// which one_parse_suffices shows to end as the two-step load does wherever the text lacks
// "[DEFAULT]" and that parse succeeds. Wherever the text holds "[DEFAULT]", is not UTF-8 or fails
// to parse, the stream is abandoned and the whole text is loaded as for any other run: the outcome
// and its message are that load's.
std::optional<IniDocument> RunState::parse_streamed(NameCase name_case) {
  // Where every line is kept, the whole text is as small as a stream gets, and lines kept as views
  // into it cost no copy.
  if (mode != Mode::get || kept_lines.all || !locked_file ||
      !is_regular_file(locked_file->descriptor)) {
    return std::nullopt;
  }
  FileStream stream(locked_file->descriptor, locked_file->filename, [](std::string_view stretch) {
    if (text::invalid_utf8_offset(stretch) ||
        stretch.find(default_header) != std::string_view::npos) {
      throw StreamedLoadAbandoned{};
    }
  });
  LineFilter filter(stream, ini_options);
  // The spacing options change what edits write, which a query never does.
  IniDocument parsed(name_case, Delimiters::spaced, Respace::no, indentation_rule(ini_options));
  try {
    parsed.load(filter, kept_lines, HeaderInFront::added);
  } catch (const StreamedLoadAbandoned&) {
    return std::nullopt;
  } catch (const ParseError&) {
    return std::nullopt;
  }
  loaded = {.header_in_front = true};
  note_text_facts(*this, filter);
  return parsed;
}

void RunState::open_file(const std::string& filename) {
  if (filename == "-") {
    if (file_is_closed(STDIN_FILENO)) throw Fatal("stdin is closed");
    return;
  }
  locked_file = std::make_unique<LockedFile>(
      filename, mode, existing ? LockedFile::Create::no : LockedFile::Create::yes,
      check ? LockedFile::Writes::no : LockedFile::Writes::yes);
}

std::shared_ptr<const std::string> RunState::read_file(const std::string& filename) {
  std::string bytes = filename == "-" ? read_standard_input() : locked_file->read_all();
  if (const auto bad = text::invalid_utf8_offset(bytes)) {
    throw Fatal(display_name(filename) + ": not valid UTF-8 at byte " + std::to_string(*bad));
  }
  return std::make_shared<const std::string>(std::move(bytes));
}

IniDocument RunState::parse_file(const std::string& filename, NameCase name_case) {
  open_file(filename);
  if (std::optional<IniDocument> streamed = parse_streamed(name_case)) return std::move(*streamed);
  data = read_file(filename);
  return load_text(name_case);
}

IniDocument RunState::load_text(NameCase name_case, Parses parses) {
  loaded = {};
  // The text is the documents' to keep from here on: the run holds it only as the text as read.
  const std::shared_ptr<const std::string> text = std::move(data);
  data.reset();
  if (parses == Parses::as_needed && one_parse_suffices(*text)) {
    try {
      IniDocument parsed = parse_text_once(text, true, name_case);
      loaded.header_in_front = true;
      return parsed;
    } catch (const ParseError&) {
      // Parsed again below, so that the failure is reported as the first or the second parse's.
    }
  }

  loaded.own_default_header = has_default_section(*text);
  std::optional<IniDocument> parsed;
  try {
    parsed = parse_text_once(text, false, name_case);
  } catch (const MissingSectionHeader&) {
    // Global parameters before the first header: parsed again below, behind "[DEFAULT]".
  }

  // Without global parameters and without a "[DEFAULT]" line of its own, the text still gets the
  // header in front, so that a global parameter added later lands above the first section.
  if (!parsed || (parsed->section_items(default_section).empty() && !loaded.own_default_header)) {
    parsed = parse_text_once(text, true, name_case);
    loaded.header_in_front = true;
  }
  return std::move(*parsed);
}

IniDocument RunState::parse_text_once(const std::shared_ptr<const std::string>& text,
                                      bool add_default, NameCase name_case) {
  TextBuffer buffer(text);
  LineFilter filter(buffer, ini_options);

  // "nospaceedit" asks the document alone for tight lines: the filter leaves the lines read as
  // they are, and only a line whose value changes takes the tight separator.
  const bool tight = ini_options.nospace || ini_options.nospaceedit;
  IniDocument parsed(name_case, tight ? Delimiters::tight : Delimiters::spaced,
                     tight || ini_options.space ? Respace::yes : Respace::no,
                     indentation_rule(ini_options));
  parsed.load(filter, {}, add_default ? HeaderInFront::added : HeaderInFront::no);

  note_text_facts(*this, filter);
  return parsed;
}

bool RunState::has_default_section(std::string_view text) {
  // Lines split at "\n" alone: a "\r" stays inside its line. The byte-order mark is not part of
  // the first line: the filter strips it, so a header behind it is the document's, and a second
  // one put in front would stay in the file.
  std::string_view all(text);
  if (all.starts_with(line_syntax::byte_order_mark)) {
    all.remove_prefix(line_syntax::byte_order_mark.size());
  }
  for (std::size_t at = all.find(default_header); at != std::string_view::npos;
       at = all.find(default_header, at + 1)) {
    if (at == 0 || all[at - 1] == '\n') return true;
  }
  return false;
}

}  // namespace brevaki
