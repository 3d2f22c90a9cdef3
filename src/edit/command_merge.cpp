#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "state/run_state.hpp"
#include "ini/failures.hpp"

namespace brevaki {

// --merge --all: a name that the input section repeats gives the target exactly those lines, in
// order; a name it holds once is merged as without --all, leaving the target one line of it.
bool RunState::merge_occurrences(
    std::string_view target, const std::string& merge_section, bool skip_missing_section,
    const std::function<void(std::string_view, std::string_view)>& merge_item) {
  const std::vector<std::vector<NamedValues>> groups =
      merge_input->grouped_occurrences(merge_section, IniDocument::Grouping::whole_section);
  const std::vector<NamedValues>& names = groups.front();
  for (const auto& [name, values] : names) {
    if (values.size() == 1) {
      merge_item(name, values.front());
      continue;
    }
    try {
      set_name_value(target, std::nullopt, std::nullopt);  // the section, where it may be made
      // Under --existing=param a parameter the file lacks is left out, as without --all.
      if (existing == Existing::param && !document->has_param(target, name)) continue;
      const std::vector<std::string_view> views(values.begin(), values.end());
      document->set_occurrences(target, name, views);
    } catch (const SectionNotFound&) {
      if (!skip_missing_section) throw;
    }
  }
  return !names.empty();
}

void RunState::command_merge() {
  const IniDocument& input = *merge_input;
  std::vector<std::string> merge_sections{std::string(default_section)};
  for (std::string& name : input.section_names()) merge_sections.push_back(std::move(name));

  // The input's global values, which each of its sections inherits. An item that a section holds
  // only as its inherited global is merged once, into the global section, not into every section.
  std::map<std::string, std::string, std::less<>> defaults;
  for (auto& [name, global_value] : input.default_items()) {
    defaults.insert_or_assign(std::move(name), std::move(global_value));
  }
  const auto inherited = [&](std::string_view name, std::string_view merged_value) {
    const auto global = defaults.find(name);
    return global != defaults.end() && global->second == merged_value;
  };

  // A section that the file lacks is skipped quietly only when the merge may not create it and no
  // target section was named.
  const bool skip_missing_section = !section && !requires_existing_section();

  for (const std::string& merge_section : merge_sections) {
    const std::string_view target = section ? std::string_view(*section) : merge_section;
    const bool global = merge_section == default_section;
    bool attempted = false;
    const auto merge_item = [&](std::string_view name, std::string_view merged_value) {
      if (!global && inherited(name, merged_value)) return;
      attempted = true;
      try {
        set_name_value(target, name, merged_value);
      } catch (const ParamNotFound&) {
        // Under --existing=param a parameter the file lacks is left out, never a failure.
      } catch (const SectionNotFound&) {
        if (!skip_missing_section) throw;
      }
    };
    if (all_occurrences) {
      attempted = merge_occurrences(target, merge_section, skip_missing_section, merge_item);
    } else {
      // The items as views into the input, which no edit of the file changes.
      input.for_each_own_item(merge_section, merge_item);
    }
    if (!attempted && !section) set_name_value(merge_section, std::nullopt, std::nullopt);
  }
}

}  // namespace brevaki
