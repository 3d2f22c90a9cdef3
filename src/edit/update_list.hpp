#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "state/options.hpp"

namespace brevaki {

// What an edit does to one item of a list: --set and --merge add it, --del removes it.
enum class ListChange { add, remove };

// Adds or removes one item of a list value and returns the list joined again, also when nothing was
// added or removed. The item is compared and stored as the list reads it back: without the white
// space around it. Adding puts it last unless it is there; removing takes out every item equal to
// it. `current` absent, empty or bare_name_value is an empty list; a bare name's value with
// continuation lines is the list those lines hold, and stays a bare name's while the list still
// begins on the next line. Throws UnlistableItem for an item to add that holds the separator, and
// so would read back as more than one.
std::string update_list(std::optional<std::string_view> current, std::string_view item,
                        ListChange change, const ListSeparator& separator);

}  // namespace brevaki
