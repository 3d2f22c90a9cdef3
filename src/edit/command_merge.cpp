#include <stdexcept>

#include "cli/brevaki.hpp"

namespace brevaki {

void Brevaki::command_merge() { throw std::logic_error("not built yet"); }

}  // namespace brevaki
