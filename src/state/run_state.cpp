#include "state/run_state.hpp"

#include <system_error>

#include "ini/failures.hpp"

namespace brevaki {

namespace {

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

std::string unwritable_value_message(std::string_view value) {
  return "values should not start with ';' or have white space before a ';': '" +
         on_one_line(value) + "'";
}

std::string unindentable_value_message(std::string_view value) {
  return "values should not contain line breaks with ignoreindent: '" + on_one_line(value) + "'";
}

std::string replace_refused_message(const ReplaceRefused& refused) {
  std::string message = refused.path + ": cannot replace the file " + refused.reason;
  if (refused.error_number != 0) {
    message += " (" + std::generic_category().message(refused.error_number) + ")";
  }
  switch (refused.in_place) {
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

RunState::~RunState() = default;

void RunState::set_operation(const Operation& operation) {
  mode = operation.mode;
  config_file = operation.config_file;
  section = operation.section;
  param = operation.param;
  value = operation.value;
}

}  // namespace brevaki
