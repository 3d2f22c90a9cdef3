#pragma once

#include <string>
#include <string_view>

namespace brevaki {

// One word that a POSIX shell reads back as exactly `value`: bare when it is non-empty and made of
// ASCII letters, digits and "_" only, otherwise single-quoted with each "'" written as '\''.
std::string shell_quote(std::string_view value);

}  // namespace brevaki
