#pragma once

#include <algorithm>
#include <cstddef>
#include <memory_resource>
#include <string>
#include <vector>

namespace brevaki {

// Makes room for `size` bytes in `buffer` without touching them. A buffer of several megabytes is
// backed by huge pages where the system offers them: filling fresh memory costs a page fault per
// page, and for a text of 100 MB in 4 KiB pages those faults cost more than reading the file.
void reserve_large(std::string& buffer, std::size_t size);

// Memory for the records of a document, which live as long as the document: line records, the
// text of edited lines, index tables. Pieces are cut one after the other from blocks that double in
// size; a block of a megabyte or more is mapped on its own, on a huge-page boundary and advised for
// huge pages where the system offers them. A merge into a large text fills tens of megabytes of
// records, and on a paravirtualised guest their faults in 4 KiB pages cost more than the rest of
// the edit. A piece is kept until the document goes: a pool on top (see IdTable) reuses what
// tables free. A piece of a megabyte or more gets a block of its own, which goes back with it: a
// table or a vector that grows leaves its old pieces behind. Such a block takes huge pages only
// from a few megabytes on, where the part of the last huge page that it leaves unused matters
// little. Throws std::bad_alloc.
class RecordMemory final : public std::pmr::memory_resource {
 public:
  RecordMemory() = default;
  RecordMemory(const RecordMemory&) = delete;
  RecordMemory& operator=(const RecordMemory&) = delete;
  ~RecordMemory() override;

  // Lets the next block be about `bytes` large, for records whose size is known in advance
  // roughly (those of a text about to be loaded): fewer, larger blocks, in huge pages sooner.
  void expect(std::size_t bytes) {
    _next_block_size = std::clamp(bytes, _next_block_size, most_block_size);
  }

 private:
  struct Block {
    std::byte* data;
    std::size_t size;
    void* mapping;  // where the block is mapped on its own, else null
    std::size_t mapped;
  };

  static constexpr std::size_t most_block_size = std::size_t{32} << 20;
  static constexpr std::size_t own_block_size = std::size_t{1} << 20;

  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* piece, std::size_t bytes, std::size_t alignment) override;
  [[nodiscard]] bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
  [[nodiscard]] static bool own_block_for(std::size_t bytes, std::size_t alignment) {
    return bytes >= own_block_size && alignment <= alignof(std::max_align_t);
  }
  static Block make_block(std::size_t size, std::size_t huge_pages_from);
  static void release(const Block& block);

  std::vector<Block> _blocks;  // the one pieces are cut from last, and the ones before it
  std::vector<Block> _own;     // large pieces
  std::byte* _free = nullptr;
  std::size_t _left = 0;
  std::size_t _next_block_size = std::size_t{16} * 1024;
};

}  // namespace brevaki
