#include <string>

#include "state/run_state.hpp"
#include "ini/failures.hpp"

namespace brevaki {

void RunState::command_del() {
  const bool requires_existing = requires_existing_section();

  if (!param) {
    if (*section == default_section) {
      // A copy of the names: the walk must not run over the index that the removals change.
      for (const auto& [name, global_value] : document->default_items()) {
        document->delete_param(default_section, name);
      }
      return;
    }
    if (document->delete_section(*section)) {
      edits.removed_section = true;
    } else if (requires_existing) {
      throw SectionNotFound(*section);
    }
    return;
  }

  if (value && all_occurrences) {
    // Each line is one item: every line that holds it goes.
    try {
      if (document->delete_occurrences(*section, *param, *value) == 0 &&
          existing == Existing::param && !document->has_param(*section, *param)) {
        throw ParamNotFound(*section, *param);
      }
    } catch (const SectionNotFound&) {
      if (requires_existing) throw;
    }
    return;
  }
  if (value) {
    set_name_value(*section, param, value);
    return;
  }

  bool existed = false;
  try {
    existed = document->delete_param(*section, *param);
  } catch (const SectionNotFound&) {
    if (requires_existing) throw;
    return;
  }
  if (!existed && existing == Existing::param) throw ParamNotFound(*section, *param);
}

}  // namespace brevaki
