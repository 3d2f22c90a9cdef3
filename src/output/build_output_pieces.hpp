#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The passes of write-back over a text held as pieces, for the runs in which each pass of the text
// path (build_output_text.hpp) changes the text only at places that the pieces show: its first
// bytes, its last byte, the line feed before a created section's header, and line feeds that no
// carriage return precedes. Each function leaves the pieces of what the text pass of the same name
// makes of their concatenation; the pieces are views whose bytes outlive them, and what a pass
// adds is a string literal.
namespace brevaki::output_pieces {

using Pieces = std::vector<std::string_view>;

// A header line "[name]\n" that stands as a piece of its own.
struct HeaderPiece {
  std::size_t piece;
  std::string_view name;
};

// The first `count` bytes, or all of them where there are fewer.
std::string front_bytes(const Pieces& pieces, std::size_t count);

// A text that is not empty ends in a line feed: one is added where it does not.
void end_with_line_feed(Pieces& pieces);

// Where the text begins with the line "[name]" and its line end, takes away what
// output_text::remove_header_line takes away and returns true. Otherwise the pass could remove a
// header anywhere: nothing changes, and the result is false.
bool remove_leading_header(Pieces& pieces, std::string_view name, bool blank_follows_too);

// What output_text::join_created_headers does for the names of the headers, given in the order of
// their pieces, where every line "[name]" of such a name that follows a line feed stands as a
// piece of its own: the pass only ever takes out a line feed right before such a line.
void join_created_headers(Pieces& pieces, std::span<const HeaderPiece> headers);

// Every line feed that no carriage return precedes, in its piece or at the end of the piece
// before, becomes "\r\n": what output_text::to_windows_line_ends does. A piece is cut around such a
// line feed, so that no bytes are copied.
Pieces to_windows_line_ends(const Pieces& pieces);

void first_line_ending_in_style(Pieces& pieces, bool windows_line_ends);

// A byte-order mark goes in front where `bom` holds or the text begins with U+FEFF.
void put_byte_order_mark(Pieces& pieces, bool bom);

}  // namespace brevaki::output_pieces
