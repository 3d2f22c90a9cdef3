#include "ini/large_buffer.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <tuple>

namespace brevaki {

namespace {

constexpr std::uintptr_t huge_page_size = std::uintptr_t{2} << 20;
constexpr std::size_t mapped_block_size = std::size_t{1} << 20;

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

RecordMemory::~RecordMemory() {
  for (const Block& block : _blocks) {
    if (block.mapping != nullptr) {
      std::ignore = ::munmap(block.mapping, block.mapped);  // nothing to report on the way out
    } else {
      ::operator delete(block.data);
    }
  }
}

void* RecordMemory::do_allocate(std::size_t bytes, std::size_t alignment) {
  const auto skip_to_alignment = [&] {
    return (alignment - reinterpret_cast<std::uintptr_t>(_free) % alignment) % alignment;
  };
  std::size_t skip = skip_to_alignment();
  if (_free == nullptr || skip + bytes > _left) {
    add_block(bytes + alignment);
    skip = skip_to_alignment();
  }
  std::byte* const piece = _free + skip;
  _free = piece + bytes;
  _left -= skip + bytes;
  return piece;
}

void RecordMemory::add_block(std::size_t at_least) {
  std::size_t size = std::max(at_least, _next_block_size);
  _next_block_size = std::min(2 * _next_block_size, most_block_size);
  _blocks.reserve(_blocks.size() + 1);  // so that recording the block cannot fail once it is made
  Block block{nullptr, size, nullptr, 0};
  if (size < mapped_block_size) {
    block.data = static_cast<std::byte*>(::operator new(size));
  } else {
    // Whole huge pages, all of them for records, and one more to align the block to the first.
    size = (size + huge_page_size - 1) & ~(huge_page_size - 1);
    block.size = size;
    block.mapped = size + huge_page_size;
    block.mapping =
        ::mmap(nullptr, block.mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block.mapping == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(block.mapping);
    const std::uintptr_t first = (begin + huge_page_size - 1) & ~(huge_page_size - 1);
    block.data = static_cast<std::byte*>(block.mapping) + (first - begin);
    // Advice only: where it is refused, the block works as well in small pages.
    std::ignore = ::madvise(block.data, size, MADV_HUGEPAGE);
  }
  _blocks.push_back(block);
  _free = block.data;
  _left = block.size;
}

}  // namespace brevaki
