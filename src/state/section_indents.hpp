#pragma once

#include <functional>
#include <map>
#include <string>

namespace brevaki {

// The indentation found or typed for each section, by section name; an empty string where the
// section's lines stand at the margin.
using SectionIndents = std::map<std::string, std::string, std::less<>>;

}  // namespace brevaki
