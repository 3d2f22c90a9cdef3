/*
 * The constructor binds a line source and takes over the options, and it and both line readers end
 * at once in a std::logic_error.
 */
#include <stdexcept>

#include "cli/brevaki.hpp"

namespace brevaki {

BrevakiInputFilter::BrevakiInputFilter(LineSource& source, std::vector<std::string> options)
    : fp(source), iniopt(std::move(options)) { throw std::logic_error("not built yet"); }
std::string_view BrevakiInputFilter::readline() { throw std::logic_error("not built yet"); }
std::string_view AddDefaultSection::readline() { throw std::logic_error("not built yet"); }

}  // namespace brevaki
