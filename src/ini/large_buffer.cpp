#include "ini/large_buffer.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <tuple>

namespace brevaki {

namespace {

constexpr std::uintptr_t huge_page_size = std::uintptr_t{2} << 20;

}  // namespace

void reserve_large(std::string& buffer, std::size_t size) {
  const bool fresh = buffer.capacity() < size;
  buffer.reserve(size);
  if (!fresh || size < 2 * huge_page_size) return;
  // Only the huge pages that lie wholly inside the buffer: the advice applies to whole pages, and
  // the allocator's own bytes around the buffer must not change how they are backed.
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t first = (begin + huge_page_size - 1) & ~(huge_page_size - 1);
  const std::uintptr_t last = (begin + buffer.capacity()) & ~(huge_page_size - 1);
  if (last <= first) return;
  // Advice only: where it is refused, the buffer works as well in small pages.
  std::ignore = ::madvise(buffer.data() + (first - begin), last - first, MADV_HUGEPAGE);
}

}  // namespace brevaki
