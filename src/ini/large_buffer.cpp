#include "ini/large_buffer.hpp"

#include <sys/mman.h>

#include <algorithm>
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
  for (const Block& block : _blocks) release(block);
  for (const Block& block : _own) release(block);
}

void* RecordMemory::do_allocate(std::size_t bytes, std::size_t alignment) {
  if (own_block_for(bytes, alignment)) {
    _own.reserve(_own.size() + 1);  // so that recording the block cannot fail once it is made
    return _own.emplace_back(make_block(bytes, 2 * huge_page_size)).data;
  }
  const auto skip_to_alignment = [&] {
    return (alignment - reinterpret_cast<std::uintptr_t>(_free) % alignment) % alignment;
  };
  std::size_t skip = skip_to_alignment();
  if (_free == nullptr || skip + bytes > _left) {
    _blocks.reserve(_blocks.size() + 1);
    const Block& block =
        _blocks.emplace_back(make_block(std::max(bytes + alignment, _next_block_size), 0));
    _next_block_size = std::min(2 * _next_block_size, most_block_size);
    _free = block.data;
    _left = block.size;
    skip = skip_to_alignment();
  }
  std::byte* const piece = _free + skip;
  _free = piece + bytes;
  _left -= skip + bytes;
  return piece;
}

void RecordMemory::do_deallocate(void* piece, std::size_t bytes, std::size_t alignment) {
  if (!own_block_for(bytes, alignment)) return;
  const auto block = std::find_if(_own.begin(), _own.end(),
                                  [&](const Block& candidate) { return candidate.data == piece; });
  if (block == _own.end()) return;
  release(*block);
  *block = _own.back();
  _own.pop_back();
}

// A block of `size` bytes at least, mapped on its own and aligned to a huge page from
// mapped_block_size on, and then advised for huge pages from `huge_pages_from` on.
RecordMemory::Block RecordMemory::make_block(std::size_t size, std::size_t huge_pages_from) {
  if (size < mapped_block_size) {
    return {static_cast<std::byte*>(::operator new(size)), size, nullptr, 0};
  }
  // Whole huge pages, all of them for records, and one more to align the block to the first.
  const bool huge = size >= huge_pages_from;
  size = (size + huge_page_size - 1) & ~(huge_page_size - 1);
  const std::size_t mapped = size + huge_page_size;
  void* const mapping =
      ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  const auto begin = reinterpret_cast<std::uintptr_t>(mapping);
  const std::uintptr_t first = (begin + huge_page_size - 1) & ~(huge_page_size - 1);
  auto* const data = static_cast<std::byte*>(mapping) + (first - begin);
  // Advice only: where it is refused, the block works as well in small pages.
  if (huge) std::ignore = ::madvise(data, size, MADV_HUGEPAGE);
  return {data, size, mapping, mapped};
}

void RecordMemory::release(const Block& block) {
  if (block.mapping != nullptr) {
    std::ignore = ::munmap(block.mapping, block.mapped);  // nothing to report on the way out
  } else {
    ::operator delete(block.data);
  }
}

}  // namespace brevaki
