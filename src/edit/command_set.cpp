#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "state/run_state.hpp"
#include "edit/update_list.hpp"
#include "ini/failures.hpp"
#include "ini/line_syntax.hpp"
#include "ini/text.hpp"

namespace brevaki {

namespace {

// Strips the white space typed in front of a parameter name and returns it. It becomes the
// section's indentation only where the section has none: new lines must line up with the old
// ones, not with whatever the user typed.
std::string_view take_typed_indent(std::string_view& param) {
  const std::size_t typed = text::leading_space(param);
  const std::string_view indent = param.substr(0, typed);
  param.remove_prefix(typed);
  return indent;
}

// Makes sure the section is there for an edit; returns false where it is missing and stays so.
// A missing section is made where `may_make` allows. Throws SectionNotFound where --existing asks
// for the section.
bool make_section_present(RunState& brevaki, std::string_view section_name, bool may_make) {
  if (section_name == default_section || brevaki.document->section_exists(section_name)) {
    return true;
  }
  if (brevaki.requires_existing_section()) throw SectionNotFound(std::string(section_name));
  if (!may_make) return false;
  brevaki.document->create_section(section_name);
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
    if (current == bare_name_value) return {};
    // A new parameter follows the file's convention of bare name lines.
    value = !current && brevaki.loaded.bare_names ? bare_name_value : std::string_view();
  }
  std::string& written = request.written;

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

  // A line with another separator, or a comment, written afresh where it stands: it becomes the
  // name alone, as the file spells it.
  if (is_bare_name_value(value) && brevaki.loaded.bare_names && found.own &&
      !is_bare_name_value(*current)) {
    return {.write = ParamWrite::fresh_line, .value = value};
  }

  // A parameter the section lacks takes the place of the first line that comments it out; a
  // section that has it keeps every comment as it is.
  if (!found.own && brevaki.ini_options.uncomment) {
    return {.write = ParamWrite::uncommented, .value = value};
  }
  return {.write = ParamWrite::value, .value = value};
}

}  // namespace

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
  const std::string_view typed_indent =
      ini_options.ignoreindent ? take_typed_indent(param_name) : std::string_view();
  make_section_present(*this, section_name, true);
  if (!typed_indent.empty()) document->indent_new_lines(section_name, typed_indent);
  if (document->holds_occurrence(section_name, param_name, item)) return;
  if (existing == Existing::param && !document->has_param(section_name, param_name)) {
    throw ParamNotFound(std::string(section_name), std::string(param_name));
  }
  document->add_occurrence(section_name, param_name, item);
}

void RunState::set_name_value(std::string_view section_name,
                              std::optional<std::string_view> param_name,
                              std::optional<std::string_view> new_value) {
  std::string_view typed_indent;
  if (ini_options.ignoreindent && param_name && !param_name->empty()) {
    typed_indent = take_typed_indent(*param_name);
  }

  // Removing a list item from a section that is not there changes nothing.
  if (!make_section_present(*this, section_name, mode != Mode::del)) return;
  if (!typed_indent.empty()) document->indent_new_lines(section_name, typed_indent);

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
