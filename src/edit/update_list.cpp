#include <stdexcept>

#include "cli/brevaki.hpp"

namespace brevaki {

std::string update_list(const std::optional<std::string>&, std::string_view, std::string_view,
                        const std::optional<std::string>&) { throw std::logic_error("not built yet"); }

}  // namespace brevaki
