#include <string>
#include <unordered_map>
#include <vector>

#include "state/run_state.hpp"
#include "ini/failures.hpp"

namespace brevaki {

namespace {

using GlobalValues = std::unordered_map<std::string, std::string>;

// The items of one merge section without those it only inherits from the input's global ones:
// those are merged once, into the global section, not into every section.
Items merged_items(const IniDocument& input, const std::string& merge_section,
                   const GlobalValues& defaults) {
  Items items = input.section_items(merge_section);
  if (merge_section == default_section) return items;
  std::erase_if(items, [&](const Item& item) {
    const auto global = defaults.find(item.first);
    return global != defaults.end() && global->second == item.second;
  });
  return items;
}

}  // namespace

void RunState::command_merge() {
  std::vector<std::string> merge_sections{std::string(default_section)};
  for (std::string& name : merge_input->section_names()) merge_sections.push_back(std::move(name));

  GlobalValues defaults;
  for (auto& [name, global_value] : merge_input->default_items()) {
    defaults.insert_or_assign(std::move(name), std::move(global_value));
  }

  // A section that the file lacks is skipped quietly only when the merge may not create it and no
  // target section was named.
  const bool skip_missing_section = !section && !requires_existing_section();

  for (const std::string& merge_section : merge_sections) {
    bool attempted = false;
    for (const auto& [name, merged_value] : merged_items(*merge_input, merge_section, defaults)) {
      attempted = true;
      try {
        set_name_value(section.value_or(merge_section), name, merged_value);
      } catch (const ParamNotFound&) {
        // Under --existing=param a parameter the file lacks is left out, never a failure.
      } catch (const SectionNotFound&) {
        if (!skip_missing_section) throw;
      }
    }
    if (!attempted && !section) set_name_value(merge_section, std::nullopt, std::nullopt);
  }
}

}  // namespace brevaki
