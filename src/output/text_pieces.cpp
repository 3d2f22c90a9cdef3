/*
 * Keeps a text as an ordered list of views and answers for its size, equality and joined form
 * without changing them.
 */
#include "output/text_pieces.hpp"

#include <cstring>
#include <utility>

#include "ini/large_buffer.hpp"

namespace brevaki {

// The string sits on the heap because a short one stores its bytes inside itself: moving it would
// leave the view dangling.
TextPieces::TextPieces(std::string whole)
    : _whole(std::make_unique<const std::string>(std::move(whole))) {
  if (!_whole->empty()) _pieces.emplace_back(*_whole);
}

TextPieces::TextPieces(std::vector<std::string_view> pieces) : _pieces(std::move(pieces)) {}

std::size_t TextPieces::size() const {
  std::size_t total = 0;
  for (const std::string_view piece : _pieces) total += piece.size();
  return total;
}

bool TextPieces::equals(std::string_view other) const {
  // Equal sizes keep every offset below within the other text.
  if (size() != other.size()) return false;
  std::size_t at = 0;
  for (const std::string_view piece : _pieces) {
    // An empty view may hold a null pointer, which memcmp must not get.
    if (piece.empty()) continue;
    const char* const same_place = other.data() + at;
    if (piece.data() != same_place && std::memcmp(piece.data(), same_place, piece.size()) != 0) {
      return false;
    }
    at += piece.size();
  }
  return true;
}

std::string TextPieces::joined() const {
  std::string text;
  reserve_large(text, size());
  for (const std::string_view piece : _pieces) text += piece;
  return text;
}

}  // namespace brevaki
