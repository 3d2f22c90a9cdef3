#include <stdexcept>

#include "cli/brevaki.hpp"

namespace brevaki {

std::string Brevaki::build_output_text() { throw std::logic_error("not built yet"); }

}  // namespace brevaki
