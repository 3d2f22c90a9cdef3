#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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
void take_typed_indent(RunState& brevaki, std::string_view section, std::string_view& param) {
  const std::size_t typed = text::leading_space(param);
  const auto known = brevaki.section_indents.find(section);
  if ((known == brevaki.section_indents.end() || known->second.empty()) && typed > 0) {
    brevaki.section_indents[std::string(section)] = param.substr(0, typed);
    brevaki.indented = true;
    if (!brevaki.replace_leading) brevaki.replace_leading = indented_line_regex();
  }
  param.remove_prefix(typed);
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

// Makes sure the section is there for an edit. A missing section is made where `may_make` allows,
// and `section_name` then names it as made (a section spelled like "default" lives under a prefixed
// name, which `created_name` holds); returns false where it is missing and stays so. Throws
// SectionNotFound where --existing asks for the section.
bool make_section_present(RunState& brevaki, std::string_view& section_name,
                          std::string& created_name, bool may_make) {
  if (section_name == default_section || brevaki.document->section_exists(section_name)) {
    return true;
  }
  if (brevaki.requires_existing_section()) throw SectionNotFound(std::string(section_name));
  if (!may_make) return false;
  created_name = section_name;
  create_missing_section(brevaki, created_name);
  section_name = created_name;
  return true;
}

// One parameter that set_name_value writes: its section and name, the value asked for (absent for
// a bare name or an empty list item) and the value worked out from it, which the document reads
// while it writes.
struct ParamRequest {
  std::string_view section;
  std::string_view name;
  std::optional<std::string_view> value;
  std::string written;
};

// What set_name_value writes, given what the section holds: the run's rules on top of the
// document's own. Throws ParamNotFound, UnwritableValue or UnlistableItem, before anything is
// written.
ParamEdit choose_write(const RunState& brevaki, ParamRequest& request, const ParamState& found) {
  if (brevaki.existing == Existing::param && !found.value) {
    throw ParamNotFound(std::string(request.section), std::string(request.name));
  }
  // Removing a list item never adds a parameter: an inherited global list is not this section's
  // to shorten.
  if (brevaki.mode == Mode::del && (!found.value || !found.own)) {
    if (brevaki.existing == Existing::param) {
      throw ParamNotFound(std::string(request.section), std::string(request.name));
    }
    return {};
  }

  std::optional<std::string_view> current = found.value;
  // The value as asked for, or worked out into request.written where the rules change it.
  std::string_view value;
  if (request.value) {
    value = *request.value;
  } else {
    if (brevaki.list) current = "";
    // A bare name line stays as it is.
    if (current == no_arg) return {};
    // A new parameter follows the file's convention of bare name lines.
    value = !current && brevaki.has_bare_names ? no_arg : std::string_view();
  }
  std::string& written = request.written;
  const auto append = [&](std::string_view more) {
    if (more.empty()) return;
    if (value.data() != written.data()) written = value;
    written += more;
    value = written;
  };

  if (brevaki.list) {
    // A merged value joins the list the way a --set value does.
    const ListChange change = brevaki.mode == Mode::del ? ListChange::remove : ListChange::add;
    written = update_list(current, value, change, *brevaki.list);
    value = written;
  }
  // Written anyway, part of the value would read as a comment or its lines would come back
  // changed, and every later run would see a different value.
  if (const auto problem = value_problem(value))
    throw UnwritableValue(*problem, std::string(value));

  // Only a line the document creates gets the marker: an existing line keeps its own layout. A
  // value the section only inherits gets a line of its own there.
  if (!found.own) append(brevaki.indent_marker_for(request.section));

  // Write-back turns the placeholder back into a bare name only behind the standard separator at
  // the end of the line, and "KEY: 1 ; c" would end up as "KEY: brevaki_no_arg ; c": the line is
  // written afresh where it stands, with its name as the file spells it.
  if (is_bare_name_value(value) && brevaki.has_bare_names && found.own &&
      !is_bare_name_value(*current)) {
    append(brevaki.indent_marker_for(request.section));
    return {.write = ParamWrite::fresh_line, .value = value};
  }

  // A parameter the section lacks takes the place of the first line that comments it out; a
  // section that has it keeps every comment as it is.
  if (!found.own && brevaki.ini_options.uncomment) {
    return {.write = ParamWrite::uncommented, .value = value, .bare_name_value = no_arg};
  }
  return {.write = ParamWrite::value, .value = value};
}

}  // namespace

std::string RunState::indent_marker_for(std::string_view section_name) const {
  if (!ini_options.ignoreindent) return {};
  auto indent = section_indents.find(section_name);
  // Indentation typed for a section spelled "default" is recorded under the name as typed.
  if (indent == section_indents.end() && section_name.starts_with(default_adjust_prefix)) {
    indent = section_indents.find(section_name.substr(default_adjust_prefix.size()));
  }
  if (indent == section_indents.end() || indent->second.empty()) return {};
  return std::string(indent_marker) + indent->second + "<";
}

void RunState::command_set() {
  if (all_occurrences && list && param && value) {
    ensure_occurrence(*section, *param, *value);
    return;
  }
  set_name_value(*section, param, value);
}

void RunState::ensure_occurrence(std::string_view section_name, std::string_view param_name,
                                 std::string_view item) {
  // Each line is one item, so the item is written as a value is, whatever the list separator.
  if (const auto problem = value_problem(item)) throw UnwritableValue(*problem, std::string(item));
  if (ini_options.ignoreindent) take_typed_indent(*this, section_name, param_name);
  std::string created_name;
  make_section_present(*this, section_name, created_name, true);
  if (document->holds_occurrence(section_name, param_name, item)) return;
  if (existing == Existing::param && !document->has_param(section_name, param_name)) {
    throw ParamNotFound(std::string(section_name), std::string(param_name));
  }
  document->add_occurrence(section_name, param_name,
                           std::string(item) + indent_marker_for(section_name));
}

void RunState::set_name_value(std::string_view section_name,
                              std::optional<std::string_view> param_name,
                              std::optional<std::string_view> new_value) {
  if (ini_options.ignoreindent && param_name && !param_name->empty()) {
    take_typed_indent(*this, section_name, *param_name);
  }

  std::string created_name;
  // Removing a list item from a section that is not there changes nothing.
  if (!make_section_present(*this, section_name, created_name, mode != Mode::del)) return;

  if (!param_name) return;
  // --all leaves one line of a repeated parameter, the first, which the edit below then finds.
  if (all_occurrences && !list && mode != Mode::del) {
    document->keep_first_occurrence(section_name, *param_name);
  }
  // One lookup decides and writes: a merge sets many parameters in one run.
  ParamRequest request{.section = section_name, .name = *param_name, .value = new_value};
  document->edit_param(section_name, *param_name, [this, &request](const ParamState& found) {
    return choose_write(*this, request, found);
  });
}

}  // namespace brevaki
