#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <tuple>

#include "cli/brevaki.hpp"
#include "cli/process.hpp"
#include "ini/failures.hpp"
#include "ini/line_source.hpp"
#include "ini/text.hpp"
#include "input/input_filter.hpp"

namespace brevaki {

namespace {

constexpr std::string_view standard_input_name = "standard input";

// The loader's own reports: the merge input is loaded before the run sequence maps failures, and
// a bad first parse is reported without the "Error parsing" prefix.
[[noreturn]] void report_and_exit(std::string_view message) {
  error(message);
  exit_with(1);
}

std::string display_name(const std::string& filename) {
  return filename == "-" ? std::string(standard_input_name) : filename;
}

// Reads standard input to its end and closes it, so that a second load of "-" in the same run
// finds it closed. Throws std::system_error.
std::string read_standard_input() {
  std::string bytes;
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int read_errno = errno;
      std::ignore = ::close(STDIN_FILENO);  // the read error is the one reported
      throw std::system_error(read_errno, std::generic_category(),
                              std::string(standard_input_name));
    }
    if (n == 0) break;
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
  if (::close(STDIN_FILENO) != 0) {
    throw std::system_error(errno, std::generic_category(), std::string(standard_input_name));
  }
  return bytes;
}

}  // namespace

BrevakiConfigParser Brevaki::parse_file(const std::string& filename, NameCase name_case) {
  added_default_section = false;
  data.reset();

  if (filename == "-") {
    if (file_is_closed(STDIN_FILENO)) report_and_exit("stdin is closed");
  } else {
    locked_file = std::make_unique<LockedFile>(
        filename, *mode, inplace ? LockedFile::Write::in_place : LockedFile::Write::replace,
        update ? LockedFile::Create::no : LockedFile::Create::yes);
  }

  std::optional<BrevakiConfigParser> document;
  try {
    document = _parse_file(filename, false, name_case);
  } catch (const MissingSectionHeader&) {
    // Global parameters before the first header: parsed again below, behind "[DEFAULT]".
  } catch (const ParseError& failure) {
    report_and_exit(failure.what());
  }

  // Without global parameters and without a "[DEFAULT]" line of its own, the text still gets the
  // header in front, so that a global parameter added later lands above the first section.
  if (!document || (document->section_items(default_section).empty() && !_has_default_section())) {
    // A failure of this parse is the caller's to report, with the file named.
    document = _parse_file(filename, true, name_case);
    added_default_section = true;
  }

  data.reset();
  return std::move(*document);
}

BrevakiConfigParser Brevaki::_parse_file(const std::string& filename, bool add_default,
                                         NameCase name_case) {
  if (!data) {
    std::string bytes = filename == "-" ? read_standard_input() : locked_file->read_all();
    if (const auto bad = text::invalid_utf8_offset(bytes)) {
      report_and_exit(display_name(filename) + ": not valid UTF-8 at byte " + std::to_string(*bad));
    }
    data = std::make_shared<const std::string>(std::move(bytes));
    if (mode != "--get") chksum = _chksum(*data);
    newline_at_start = data->starts_with('\n');
  }

  TextBuffer buffer(data);
  std::vector<std::string> options = iniopt.value_or(std::vector<std::string>{});
  const std::unique_ptr<BrevakiInputFilter> filter =
      add_default ? std::make_unique<AddDefaultSection>(buffer, std::move(options))
                  : std::make_unique<BrevakiInputFilter>(buffer, std::move(options));

  BrevakiConfigParser document(name_case,
                               has_iniopt("nospace") ? Delimiters::tight : Delimiters::spaced);
  document.load(*filter);

  indented = filter->indented;
  replace_leading = filter->replace_leading;
  section_indents = filter->section_indents;
  windows_eol = filter->windows_eol.value_or(false);
  bom = filter->bom.value_or(false);
  // Never cleared: in a --merge run a placeholder from the merge input must be undone as well.
  if (filter->brevaki_no_arg) brevaki_no_arg = true;
  return document;
}

bool Brevaki::_has_default_section() const {
  // Lines split at "\n" alone: a "\r" stays inside its line and a byte-order mark in front of the
  // first line hides a header there.
  constexpr std::string_view header = "[DEFAULT]";
  if (!data) return false;
  const std::string_view all(*data);
  return all.starts_with(header) || all.find("\n" + std::string(header)) != std::string_view::npos;
}

}  // namespace brevaki
