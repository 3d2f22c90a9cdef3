#include <stdexcept>

#include "cli/brevaki.hpp"

namespace brevaki {

void Brevaki::write_output(const std::string&) { throw std::logic_error("not built yet"); }
void Brevaki::file_replace(const std::string&, std::string_view) { throw std::logic_error("not built yet"); }
void Brevaki::file_rewrite(const std::string&, std::string_view) { throw std::logic_error("not built yet"); }
std::string Brevaki::quote_val(std::string_view) { throw std::logic_error("not built yet"); }

}  // namespace brevaki
