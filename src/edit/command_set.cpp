#include <stdexcept>

#include "cli/brevaki.hpp"

namespace brevaki {

void Brevaki::command_set() { throw std::logic_error("not built yet"); }
void Brevaki::set_name_value(std::string, std::optional<std::string>, std::optional<std::string>) { throw std::logic_error("not built yet"); }

}  // namespace brevaki
