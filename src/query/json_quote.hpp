#pragma once

#include <string>
#include <string_view>

namespace brevaki {

// `text` as a JSON string, quotes included: '"', '\' and every control character escaped, all
// other bytes, UTF-8 sequences included, copied as they are. The text must be valid UTF-8, which
// loading has made sure of.
std::string json_quote(std::string_view text);

}  // namespace brevaki
