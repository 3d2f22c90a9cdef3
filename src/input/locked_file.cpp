#include <stdexcept>

#include "cli/brevaki.hpp"

namespace brevaki {

FileLock::FileLock(Lock kind) : exclusive(kind) {}
void FileLock::lock() { throw std::logic_error("not built yet"); }
void FileLock::unlock() { throw std::logic_error("not built yet"); }
LockedFile::LockedFile(std::string file_name, std::string_view, Write, Create)
    : filename(std::move(file_name)), _release_at_exit([this] { release(); }) { throw std::logic_error("not built yet"); }
LockedFile::~LockedFile() = default;
std::string LockedFile::read_all() const { throw std::logic_error("not built yet"); }
void LockedFile::release() { throw std::logic_error("not built yet"); }

}  // namespace brevaki
