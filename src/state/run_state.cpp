#include "state/run_state.hpp"

#include <algorithm>
#include <iterator>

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

RunState::~RunState() = default;

bool RunState::has_iniopt(std::string_view option) const {
  return iniopt && std::find(iniopt->begin(), iniopt->end(), option) != iniopt->end();
}

void RunState::set_operation(const Operation& operation) {
  std::optional<std::string>* const fields[] = {&mode, &cfgfile, &section, &param, &value};
  for (std::optional<std::string>* field : fields) field->reset();
  for (std::size_t i = 0; i < std::size(fields) && i < operation.size(); ++i) {
    *fields[i] = operation[i];
  }
}

}  // namespace brevaki
