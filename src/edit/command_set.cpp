#include <cstddef>
#include <optional>
#include <string>

#include "state/run_state.hpp"
#include "edit/update_list.hpp"
#include "ini/failures.hpp"
#include "ini/line_syntax.hpp"
#include "ini/text.hpp"
#include "input/line_filter.hpp"

namespace brevaki {

namespace {

// Strips the white space typed in front of a parameter name. It becomes the section's indentation
// only where the section has none: new lines must line up with the old ones, not with whatever the
// user typed.
void take_typed_indent(RunState& brevaki, const std::string& section, std::string& param) {
  const std::size_t typed = text::leading_space(param);
  const auto known = brevaki.section_indents.find(section);
  if ((known == brevaki.section_indents.end() || known->second.empty()) && typed > 0) {
    brevaki.section_indents[section] = param.substr(0, typed);
    brevaki.indented = true;
    if (!brevaki.replace_leading) brevaki.replace_leading = indented_line_regex();
  }
  param.erase(0, typed);
}

// The marker that write-back turns into the section's indentation, for a line the document
// creates; empty where there is nothing to indent.
std::string indent_marker_for(const RunState& brevaki, const std::string& section) {
  if (!brevaki.ini_options.ignoreindent) return {};
  auto indent = brevaki.section_indents.find(section);
  // Indentation typed for a section spelled "default" is recorded under the name as typed.
  if (indent == brevaki.section_indents.end() && section.starts_with(default_adjust_prefix)) {
    indent = brevaki.section_indents.find(section.substr(default_adjust_prefix.size()));
  }
  if (indent == brevaki.section_indents.end() || indent->second.empty()) return {};
  return std::string(indent_marker) + indent->second + "<";
}

// Creates a missing section, once, and records it for write-back. The document would take any
// spelling of "default" for its default section, so such a section lives under a prefixed name that
// write-back takes out again; `section` becomes that name.
void create_missing_section(RunState& brevaki, std::string& section) {
  if (text::fold_case(section) == "default") {
    section.insert(0, default_adjust_prefix);
    brevaki.default_prefix_used = true;
    if (brevaki.document->section_exists(section)) return;
  }
  brevaki.created_sections.push_back(section);
  brevaki.document->create_section(section);
}

}  // namespace

void RunState::command_set() { set_name_value(*section, param, value); }

void RunState::set_name_value(std::string section_name, std::optional<std::string> param_name,
                             std::optional<std::string> new_value) {
  if (ini_options.ignoreindent && param_name && !param_name->empty()) {
    take_typed_indent(*this, section_name, *param_name);
  }

  std::optional<std::string> curr_val;
  if (requires_existing_section()) {
    if (!param_name) {
      if (section_name != default_section && !document->section_exists(section_name)) {
        throw SectionNotFound(section_name);
      }
      return;
    }
    try {
      curr_val = document->find_value(section_name, *param_name);
      if (!curr_val && existing == Existing::param) throw ParamNotFound(section_name, *param_name);
    } catch (const SectionNotFound&) {
      // Under "param" the missing section is reported by the lookup below.
      if (existing == Existing::section) throw;
    }
  } else if (section_name != default_section && !document->section_exists(section_name)) {
    // Removing a list item from a section that is not there changes nothing.
    if (mode == Mode::del) return;
    create_missing_section(*this, section_name);
  }

  if (!param_name) return;

  curr_val = document->find_value(section_name, *param_name);
  // Removing a list item never adds a parameter: an inherited global list is not this section's
  // to shorten.
  if (mode == Mode::del && (!curr_val || !document->has_param(section_name, *param_name))) {
    if (existing == Existing::param) throw ParamNotFound(section_name, *param_name);
    return;
  }

  if (!new_value) {
    if (list) curr_val = "";
    // A bare name line stays as it is.
    if (curr_val == no_arg) return;
    // A new parameter follows the file's convention of bare name lines.
    new_value = !curr_val && has_bare_names ? std::string(no_arg) : std::string();
  }

  if (list) {
    // A merged value joins the list the way a --set value does.
    const ListChange change = mode == Mode::del ? ListChange::remove : ListChange::add;
    new_value = update_list(curr_val, *new_value, change, *list);
  }
  // Written anyway, part of the value would read as a comment or its lines would come back
  // changed, and every later run would see a different value.
  if (const auto problem = value_problem(*new_value)) throw UnwritableValue(*problem, *new_value);

  // Only a line the document creates gets the marker: an existing line keeps its own layout. A
  // value the section only inherits gets a line of its own there.
  const bool own = document->has_param(section_name, *param_name);
  if (!own) *new_value += indent_marker_for(*this, section_name);

  // Write-back turns the placeholder back into a bare name only behind the standard separator at
  // the end of the line, and "KEY: 1 ; c" would end up as "KEY: brevaki_no_arg ; c": the line is
  // written afresh where it stands, with its name as the file spells it.
  if (is_bare_name_value(*new_value) && has_bare_names && own && !is_bare_name_value(*curr_val)) {
    document->reset_param(section_name, *param_name,
                      *new_value + indent_marker_for(*this, section_name));
    return;
  }

  // A parameter the section lacks takes the place of the first line that comments it out; a
  // section that has it keeps every comment as it is.
  if (!own && ini_options.uncomment &&
      document->uncomment_param(section_name, *param_name, *new_value, no_arg)) {
    return;
  }
  document->set_value(section_name, *param_name, *new_value);
}

}  // namespace brevaki
