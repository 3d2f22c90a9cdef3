#include "output/build_output_pieces.hpp"

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "ini/line_syntax.hpp"
#include "output/build_output_text.hpp"
#include "output/text_pieces.hpp"
#include "state/run_state.hpp"

namespace brevaki {

namespace output_pieces {

namespace {

// The first byte after the piece's byte at `at`, in it or in a later piece; nothing at the end.
std::optional<char> byte_after(const Pieces& pieces, std::size_t piece, std::size_t at) {
  if (at + 1 < pieces[piece].size()) return pieces[piece][at + 1];
  for (std::size_t next = piece + 1; next < pieces.size(); ++next) {
    if (!pieces[next].empty()) return pieces[next].front();
  }
  return std::nullopt;
}

// The first line feed in the piece at or after `from` that no carriage return precedes; `last` is
// the byte before the piece.
std::size_t bare_line_feed(std::string_view piece, std::size_t from, char last) {
  for (std::size_t at = piece.find('\n', from); at != std::string_view::npos;
       at = piece.find('\n', at + 1)) {
    if ((at == 0 ? last : piece[at - 1]) != '\r') return at;
  }
  return std::string_view::npos;
}

// Takes the first `count` bytes away. Pieces that lose every byte stay, empty, so that the place of
// every later piece stays what it was.
void drop_front(Pieces& pieces, std::size_t count) {
  for (std::string_view& piece : pieces) {
    if (count == 0) return;
    const std::size_t taken = std::min(count, piece.size());
    piece.remove_prefix(taken);
    count -= taken;
  }
}

}  // namespace

std::string front_bytes(const Pieces& pieces, std::size_t count) {
  std::string front;
  for (const std::string_view piece : pieces) {
    if (front.size() == count) break;
    front += piece.substr(0, count - front.size());
  }
  return front;
}

void end_with_line_feed(Pieces& pieces) {
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
    if (piece->empty()) continue;
    if (piece->back() != '\n') pieces.emplace_back("\n");
    return;
  }
}

bool remove_leading_header(Pieces& pieces, std::string_view name, bool blank_follows_too) {
  const std::string header = "[" + std::string(name) + "]";
  // Where the header begins the text, the text pass looks no further than the two line ends after
  // it, of at most two bytes each, and takes away a part of what it looked at; the same pass over
  // those first bytes takes away the same part.
  const std::string front = front_bytes(pieces, header.size() + 4);
  if (!front.starts_with(header) || front.size() == header.size() ||
      (front[header.size()] != '\n' && front[header.size()] != '\r')) {
    return false;
  }
  const std::string kept = output_text::remove_header_line(front, name, blank_follows_too);
  drop_front(pieces, front.size() - kept.size());
  return true;
}

void join_created_headers(Pieces& pieces, std::span<const HeaderPiece> headers) {
  std::unordered_set<std::string_view> pending;
  for (const HeaderPiece& header : headers) pending.insert(header.name);
  for (const HeaderPiece& header : headers) {
    // The text pass takes only the first line of each name that follows a line feed.
    if (!pending.contains(header.name)) continue;
    std::size_t before = header.piece;
    while (before > 0 && pieces[before - 1].empty()) --before;
    if (before == 0 || pieces[before - 1].back() != '\n') continue;
    pieces[before - 1].remove_suffix(1);
    pending.erase(header.name);
  }
}

Pieces to_windows_line_ends(const Pieces& pieces) {
  static constexpr std::string_view windows_line_end = "\r\n";
  // Each line feed to change cuts its piece around a piece "\r\n". They are counted first, so
  // that the list is sized once: a text with one on every line would otherwise grow it to twice
  // the size that it ends with.
  std::size_t cuts = 0;
  char last = '\0';  // the last byte before the piece; the pass never changes a last byte
  for (const std::string_view piece : pieces) {
    for (std::size_t at = bare_line_feed(piece, 0, last); at != std::string_view::npos;
         at = bare_line_feed(piece, at + 1, last)) {
      ++cuts;
    }
    if (!piece.empty()) last = piece.back();
  }
  Pieces out;
  out.reserve(pieces.size() + 2 * cuts);
  last = '\0';
  for (const std::string_view piece : pieces) {
    std::size_t from = 0;
    for (std::size_t at = bare_line_feed(piece, 0, last); at != std::string_view::npos;
         at = bare_line_feed(piece, at + 1, last)) {
      if (at > from) out.push_back(piece.substr(from, at - from));
      out.push_back(windows_line_end);
      from = at + 1;
    }
    if (from < piece.size()) out.push_back(piece.substr(from));
    if (!piece.empty()) last = piece.back();
  }
  return out;
}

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

void put_byte_order_mark(Pieces& pieces, bool bom) {
  const std::string_view mark = line_syntax::byte_order_mark;
  if (bom || front_bytes(pieces, mark.size()) == mark) pieces.insert(pieces.begin(), mark);
}

}  // namespace output_pieces

namespace {

using output_pieces::HeaderPiece;
using output_pieces::Pieces;

struct Collected {
  Pieces pieces;
  std::vector<HeaderPiece> created_headers;
};

// The document's pieces, where views that continue each other in the text as read become one, so
// that an unchanged stretch of the file is one piece whatever its number of lines. The header line
// of a created section stays a piece of its own, noted for the join.
Collected collect(const IniDocument& document, std::string_view text_as_read,
                  const std::vector<std::string>& created_sections) {
  const std::unordered_set<std::string_view> created(created_sections.begin(),
                                                     created_sections.end());
  Collected collected;
  Pieces& pieces = collected.pieces;
  document.write_pieces([&](std::string_view piece) {
    if (piece.empty()) return;
    if (!created.empty() && piece.size() > 3 && piece.starts_with('[') && piece.ends_with("]\n")) {
      const std::string_view name = piece.substr(1, piece.size() - 3);
      if (created.contains(name)) {
        collected.created_headers.push_back({pieces.size(), name});
        pieces.push_back(piece);
        return;
      }
    }
    if (!pieces.empty() && views_into(pieces.back(), text_as_read) &&
        views_into(piece, text_as_read) &&
        pieces.back().data() + pieces.back().size() == piece.data()) {
      pieces.back() = {pieces.back().data(), pieces.back().size() + piece.size()};
      return;
    }
    pieces.push_back(piece);
  });
  return collected;
}

}  // namespace

std::optional<TextPieces> RunState::build_output_pieces() {
  // The passes that have no counterpart below can each change the text anywhere.
  if (has_bare_names || default_prefix_used || ini_options.sectionspace ||
      (indented && replace_leading) || deletes_all_globals()) {
    return std::nullopt;
  }
  if (removed_section) document->tidy_layout();
  Collected collected =
      collect(*document, text_as_read ? std::string_view(*text_as_read) : std::string_view(),
              created_sections);
  Pieces& pieces = collected.pieces;

  // The passes in the order of build_output_text, which matters: a created header may stand right
  // below the removed "[DEFAULT]" line, where the removal leaves no line feed to join. Why each
  // pass gives what the text pass gives:
  // - The final line feed and the byte-order mark concern the last byte and the first ones.
  // - The loader puts the "[DEFAULT]" header that it adds in front of the first line, and no edit
  //   puts a line above it, so it begins the text and only the first bytes change. Should it not
  //   begin the text, the text path takes over (and tidies the layout again, which leaves a tidied
  //   layout as it is).
  // - A created section's header is a line of the document's own, "[name]\n", written as one
  //   piece, so joining takes the last byte off the piece before it. The text pass joins the first
  //   line "[name]" after a line feed, and only such a piece reads so: a loaded line "[name]" is a
  //   header of that section, which then was not created, unless it had been deleted, and deleted
  //   lines are not written; a value's lines after its first begin with a space; and a section
  //   spelled like "default" carries a prefix, which keeps the run on the text path.
  // - The Windows line ends change line feeds one by one, each by the byte right before it.
  // - The style of the first line ending depends on the first line end and the byte after it.
  output_pieces::end_with_line_feed(pieces);
  if (removes_added_default_header() &&
      !output_pieces::remove_leading_header(pieces, default_section, !newline_at_start)) {
    return std::nullopt;
  }
  output_pieces::join_created_headers(pieces, collected.created_headers);
  if (windows_eol) pieces = output_pieces::to_windows_line_ends(pieces);
  output_pieces::first_line_ending_in_style(pieces, windows_eol);
  output_pieces::put_byte_order_mark(pieces, bom);
  return TextPieces(std::move(pieces));
}

TextPieces RunState::build_output() {
  if (std::optional<TextPieces> pieces = build_output_pieces()) return std::move(*pieces);
  return TextPieces(build_output_text());
}

}  // namespace brevaki
