/*
 * Checks whether a value can be written, builds the one-line messages that refuse values, list
 * items, replacements and backups, and makes an operation current. The message builders only
 * return text, so reporting it is left to the caller. Values, items and separators pass through
 * on_one_line before they are quoted.
 */
#include "state/run_state.hpp"

#include <system_error>

#include "ini/failures.hpp"
#include "ini/line_syntax.hpp"

namespace brevaki {

namespace {

// Only line feeds and carriage returns are escaped; a backslash already in the text is not
// doubled, so the result is for reading, not for converting back.
std::string on_one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// The comment check comes first, so a value with both problems is reported as
// ValueProblem::comment.
std::optional<ValueProblem> value_problem(std::string_view value) {
  if (line_syntax::value_holds_comment(value)) return ValueProblem::comment;
  if (line_syntax::value_lines_change(value)) return ValueProblem::lines;
  return std::nullopt;
}

std::string unwritable_value_message(ValueProblem problem, std::string_view value) {
  switch (problem) {
    case ValueProblem::comment:
      return "values should not start with ';' or have white space before a ';': '" +
             on_one_line(value) + "'";
    case ValueProblem::lines:
      return "values should not contain carriage returns, empty lines or white space beside a "
             "line break: '" +
             on_one_line(value) + "'";
  }
  // Reached only when the problem is neither of the two handled above.
  return {};
}

std::string unlistable_item_message(const std::optional<std::string>& separator,
                                    std::string_view item) {
  const std::string what = separator ? "'" + on_one_line(*separator) + "'" : "white space";
  return "list items should not contain " + what + ": '" + on_one_line(item) + "'";
}

std::string unindentable_value_message(std::string_view value) {
  return "values should not contain line breaks with ignoreindent: '" + on_one_line(value) + "'";
}

std::string replace_refused_message(const ReplaceRefused& refused) {
  std::string message = refused.path + ": cannot replace the file " + refused.reason;
  // With EPERM this appends " (Operation not permitted)"; with 0 the parentheses are left out.
  if (refused.error_number != 0) {
    message += " (" + std::generic_category().message(refused.error_number) + ")";
  }
  switch (refused.in_place) {
    // No hint here, since --inplace would not help either.
    case ReplaceRefused::InPlace::fails_too:
      break;
    case ReplaceRefused::InPlace::works:
      message += "; --inplace edits the file itself";
      break;
    case ReplaceRefused::InPlace::keeps_it:
      message += "; --inplace edits the file itself and keeps it";
      break;
  }
  return message;
}

std::string backup_refused_message(const BackupRefused& refused) {
  std::string message = refused.path + ": cannot back up the file " + refused.reason;
  if (refused.error_number != 0) {
    message += " (" + std::generic_category().message(refused.error_number) + ")";
  }
  return message;
}

// The shared_ptr members need no complete LockedFile or Print here, as unique_ptr members would.
RunState::~RunState() = default;

// Overwrites all five fields, so nothing of the previous operation lingers in them; options,
// documents and edit facts stay.
void RunState::set_operation(const Operation& operation) {
  mode = operation.mode;
  config_file = operation.config_file;
  section = operation.section;
  param = operation.param;
  value = operation.value;
}

}  // namespace brevaki
