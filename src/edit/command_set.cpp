#include <cstddef>
#include <optional>
#include <string>

#include "cli/brevaki.hpp"
#include "edit/update_list.hpp"
#include "ini/failures.hpp"
#include "ini/text.hpp"

namespace brevaki {

namespace {

bool requires_existing(const std::optional<std::string>& update) {
  return update == "section" || update == "param";
}

}  // namespace

void Brevaki::command_set() { set_name_value(*section, param, value); }

void Brevaki::set_name_value(std::string section_name, std::optional<std::string> param_name,
                             std::optional<std::string> new_value) {
  const bool ignoreindent = has_iniopt("ignoreindent");
  if (ignoreindent && param_name && !param_name->empty()) {
    const std::size_t typed_indent = text::leading_space(*param_name);
    // A section that already has an indentation keeps it: new lines must line up with the old ones,
    // not with whatever the user typed.
    const auto known = section_indents.find(section_name);
    if ((known == section_indents.end() || known->second.empty()) && typed_indent > 0) {
      section_indents[section_name] = param_name->substr(0, typed_indent);
      indented = true;
    }
    param_name->erase(0, typed_indent);
  }

  std::optional<std::string> curr_val;
  if (requires_existing(update)) {
    if (!param_name) {
      if (section_name != default_section && !conf->section_exists(section_name)) {
        throw SectionNotFound(section_name);
      }
      return;
    }
    try {
      curr_val = conf->get_value(section_name, *param_name);
    } catch (const SectionNotFound&) {
      if (update == "section") throw;
    } catch (const ParamNotFound&) {
      if (update == "param") throw;
    }
  } else if (section_name != default_section && !conf->section_exists(section_name)) {
    // Removing a list item from a section that is not there changes nothing.
    if (mode == "--del") return;
    // The document would take any spelling of "default" for its default section, so such a section
    // lives under a prefixed name that write-back takes out again.
    if (text::fold_case(section_name) == "default") {
      section_name.insert(0, default_adjust_prefix);
      default_adjust = true;
    }
    if (!conf->section_exists(section_name)) {
      ini_section_blanks.push_back(section_name);
      conf->create_section(section_name);
    }
  }

  if (!param_name) return;

  try {
    curr_val = conf->get_value(section_name, *param_name);
  } catch (const ParamNotFound&) {
    // There is no list to remove an item from.
    if (mode == "--del") return;
    curr_val.reset();
  }

  if (!new_value) {
    if (vlist) curr_val = "";
    // A bare name line stays as it is.
    if (curr_val == no_arg) return;
    // A new parameter follows the file's convention of bare name lines.
    new_value = !curr_val && brevaki_no_arg ? std::string(no_arg) : std::string();
  }

  // Only a line the document creates needs the marker: an existing line keeps its own layout.
  const auto marker = [&] {
    const auto indent = section_indents.find(section_name);
    if (!ignoreindent || indent == section_indents.end() || indent->second.empty()) {
      return std::string();
    }
    return std::string(indent_marker) + indent->second + "<";
  };
  if (!curr_val) *new_value += marker();

  if (vlist) new_value = update_list(curr_val, *new_value, *mode, listsep);

  // The document keeps the separator of an existing line, and write-back only turns the placeholder
  // behind the standard separator back into a bare name: "verbose: 1" would end up as
  // "verbose: brevaki_no_arg". A fresh line has the standard separator, at the cost of moving the
  // parameter to the end of its section.
  if (*new_value == no_arg && brevaki_no_arg && curr_val && *curr_val != no_arg) {
    conf->delete_param(section_name, *param_name);
    *new_value += marker();
  }

  conf->set_value(section_name, *param_name, *new_value);
}

}  // namespace brevaki
