#include <stdexcept>

#include "cli/brevaki.hpp"

namespace brevaki {

void Print::section_header(std::string_view) { throw std::logic_error("not built yet"); }
void Print::name_value(OptionalText, OptionalText, OptionalText) { throw std::logic_error("not built yet"); }
void PrintIni::section_header(std::string_view) { throw std::logic_error("not built yet"); }
void PrintIni::name_value(OptionalText, OptionalText, OptionalText) { throw std::logic_error("not built yet"); }
void PrintLines::name_value(OptionalText, OptionalText, OptionalText) { throw std::logic_error("not built yet"); }
void PrintSh::name_value(OptionalText, OptionalText, OptionalText) { throw std::logic_error("not built yet"); }
bool PrintSh::_valid_sh_identifier(std::string_view) { throw std::logic_error("not built yet"); }

}  // namespace brevaki
