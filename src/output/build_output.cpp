// Write-back: the document's lines as the pieces of the new text.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ini/line_syntax.hpp"
#include "output/text_pieces.hpp"
#include "state/run_state.hpp"

namespace brevaki {

namespace {

using Pieces = std::vector<std::string_view>;

// The first `count` bytes, or all of them where there are fewer.
std::string front_bytes(const Pieces& pieces, std::size_t count) {
  std::string front;
  for (const std::string_view piece : pieces) {
    if (front.size() == count) break;
    front += piece.substr(0, count - front.size());
  }
  return front;
}

// The first byte after the piece's byte at `at`, in it or in a later piece; nothing at the end.
std::optional<char> byte_after(const Pieces& pieces, std::size_t piece, std::size_t at) {
  if (at + 1 < pieces[piece].size()) return pieces[piece][at + 1];
  for (std::size_t next = piece + 1; next < pieces.size(); ++next) {
    if (!pieces[next].empty()) return pieces[next].front();
  }
  return std::nullopt;
}

// A text that is not empty ends in a line ending, as every text that write-back makes does: the
// text's own style, or "\n" behind a lone "\r".
void end_with_line_ending(Pieces& pieces, bool windows_line_ends) {
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
    if (piece->empty()) continue;
    if (piece->back() != '\n') {
      pieces.emplace_back(windows_line_ends && piece->back() != '\r' ? "\r\n" : "\n");
    }
    return;
  }
}

// The next run takes the line-ending style from the first line. Where the edits have brought a line
// of another ending to the front of a text that mixes them, that line takes the text's style:
// otherwise running the same edits again would rewrite every line ending the run wrote.
void first_line_ending_in_style(Pieces& pieces, bool windows_line_ends) {
  for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
    const std::string_view text = pieces[piece];
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) continue;
    const bool carriage_return = text[end] == '\r';
    const bool carriage_return_line_feed =
        carriage_return && byte_after(pieces, piece, end) == '\n';
    const auto at = pieces.begin() + static_cast<std::ptrdiff_t>(piece);
    if (windows_line_ends && carriage_return && !carriage_return_line_feed) {
      pieces[piece] = text.substr(0, end + 1);
      pieces.insert(at + 1, {"\n", text.substr(end + 1)});
    } else if (!windows_line_ends && carriage_return_line_feed) {
      pieces[piece] = text.substr(0, end);
      pieces.insert(at + 1, text.substr(end + 1));
    }
    return;
  }
}

// A text that begins with U+FEFF gets a mark in front even where it had none, or the next run
// would take the character for the mark: an edit can bring a line that begins with one to the
// front.
void put_byte_order_mark(Pieces& pieces, bool bom) {
  const std::string_view mark = line_syntax::byte_order_mark;
  if (bom || front_bytes(pieces, mark.size()) == mark) pieces.insert(pieces.begin(), mark);
}

}  // namespace

WriteStyle RunState::write_style() const {
  const bool headers_removed = edits.default_header == DefaultHeaderFate::removed;
  return {.added_header_kept =
              !headers_removed && edits.default_header == DefaultHeaderFate::kept &&
              !loaded.own_default_header,
          .default_headers_removed = headers_removed,
          .sections_spaced = ini_options.sectionspace,
          .indentation_ignored = ini_options.ignoreindent};
}

void RunState::note_default_header(const Operation& operation) {
  if (operation.section != default_section) return;
  if (operation.mode == Mode::del && !operation.param) {
    edits.default_header = DefaultHeaderFate::removed;
  } else if ((operation.mode == Mode::set || operation.mode == Mode::merge) &&
             section_explicit_default.value_or(false)) {
    edits.default_header = DefaultHeaderFate::kept;
  }
}

TextPieces RunState::build_output() {
  if (edits.removed_section && !ini_options.sectionspace) document->tidy_layout();
  document->finish_layout(write_style());

  const std::string_view as_read = text_as_read ? std::string_view(*text_as_read) : "";
  // Room made once: growing step by step, a merge's hundreds of thousands of pieces were copied
  // again at each step, into memory that faulted page by page each time.
  Pieces pieces;
  pieces.reserve(document->record_count() + 8);
  // Views that continue each other in the text as read become one, so that an unchanged stretch of
  // the file is one piece whatever its number of lines.
  document->write_pieces(
      [&](std::string_view piece) {
        if (!pieces.empty() && views_into(pieces.back(), as_read) && views_into(piece, as_read) &&
            pieces.back().data() + pieces.back().size() == piece.data()) {
          pieces.back() = {pieces.back().data(), pieces.back().size() + piece.size()};
          return;
        }
        pieces.push_back(piece);
      },
      loaded.windows_line_endings ? "\r\n" : "\n");
  end_with_line_ending(pieces, loaded.windows_line_endings);
  first_line_ending_in_style(pieces, loaded.windows_line_endings);
  put_byte_order_mark(pieces, loaded.byte_order_mark);
  return TextPieces(std::move(pieces));
}

}  // namespace brevaki
