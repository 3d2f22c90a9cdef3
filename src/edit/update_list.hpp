#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "state/options.hpp"

namespace brevaki {

// What an edit does to one item of a list: --set and --merge add it, --del removes it.
enum class ListChange { add, remove };

// Adds or removes one item of a list value and returns the list joined again, also when nothing was
// added or removed. `current` absent, empty or the placeholder is an empty list; a bare name's
// value with continuation lines is the list those lines hold, and stays a bare name's while the
// list still begins on the next line.
std::string update_list(const std::optional<std::string>& current, std::string_view item,
                        ListChange change, const ListSeparator& separator);

}  // namespace brevaki
