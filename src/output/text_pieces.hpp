#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevaki {

// The text that write-back writes, held as pieces in order: views into the text as read, into the
// document's storage and into string literals, or one string of its own. An edit near the end of
// a large file then writes the unchanged stretches straight from the text it read, and the new
// text never stands whole beside the old one.
class TextPieces {
 public:
  TextPieces() = default;
  // The whole text as one piece of its own.
  explicit TextPieces(std::string whole);
  // Views whose bytes outlive this object.
  explicit TextPieces(std::vector<std::string_view> pieces);

  [[nodiscard]] std::span<const std::string_view> pieces() const { return _pieces; }
  [[nodiscard]] std::size_t size() const;
  // Whether the text is `other`, byte for byte. A piece that views `other` at its own place is
  // equal without a look at its bytes, so an edit near the end of a large text compares little.
  [[nodiscard]] bool equals(std::string_view other) const;
  // The whole text in one string.
  [[nodiscard]] std::string joined() const;

 private:
  std::unique_ptr<const std::string> _whole;  // where the one piece of a whole text points
  std::vector<std::string_view> _pieces;
};

// Whether the view lies inside the text.
inline bool views_into(std::string_view piece, std::string_view text) {
  const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
  const auto at = reinterpret_cast<std::uintptr_t>(piece.data());
  return at >= begin && at + piece.size() <= begin + text.size();
}

}  // namespace brevaki
