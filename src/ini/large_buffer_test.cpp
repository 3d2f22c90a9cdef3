#include "ini/large_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace brevaki::large_buffer_test {
namespace {

// Pieces of every size, from a byte to more than a block of huge pages, with the alignments that
// records, tables and text ask for: each must be aligned, and hold what was written into it
// after everything else has been written, so that no two pieces overlap.
TEST(RecordMemory, PiecesAreAlignedAndApart) {
  struct Piece {
    unsigned char* data;
    std::size_t size;
    unsigned char fill;
  };
  RecordMemory memory;
  std::vector<Piece> pieces;
  const std::vector<std::size_t> sizes{
      1, 3, 24, 6144, 100, 1 << 16, 7, (1 << 20) + 5, 40, 2, 9, (1 << 21) + 3, 1 << 21};
  const std::vector<std::size_t> alignments{1, 8, 16, 4, 64};
  for (std::size_t k = 0; k < 3 * sizes.size(); ++k) {
    const std::size_t size = sizes[k % sizes.size()];
    const std::size_t alignment = alignments[k % alignments.size()];
    auto* const data = static_cast<unsigned char*>(memory.allocate(size, alignment));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(data) % alignment, 0U) << size;
    const auto fill = static_cast<unsigned char>(k + 1);
    std::memset(data, fill, size);
    pieces.push_back({data, size, fill});
  }
  for (const Piece& piece : pieces) {
    EXPECT_TRUE(std::all_of(piece.data, piece.data + piece.size, [&](unsigned char c) {
      return c == piece.fill;
    })) << piece.size;
  }
}

}  // namespace
}  // namespace brevaki::large_buffer_test
