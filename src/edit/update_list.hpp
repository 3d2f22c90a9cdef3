#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevaki {

// Adds ("--set", "--merge") or removes ("--del") one item of a list value and returns the list
// joined again, also when nothing was added or removed. `curr_val` absent, empty or the placeholder
// is an empty list. `sep` absent selects a comma list, empty a white-space list, anything else that
// exact separator.
std::string update_list(const std::optional<std::string>& curr_val, std::string_view item,
                        std::string_view mode, const std::optional<std::string>& sep);

}  // namespace brevaki
