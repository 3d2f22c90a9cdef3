#include <stdexcept>

#include "cli/brevaki.hpp"

namespace brevaki {

BrevakiConfigParser Brevaki::parse_file(const std::string&, NameCase) { throw std::logic_error("not built yet"); }
BrevakiConfigParser Brevaki::_parse_file(const std::string&, bool, NameCase) { throw std::logic_error("not built yet"); }
bool Brevaki::_has_default_section() const { throw std::logic_error("not built yet"); }

}  // namespace brevaki
