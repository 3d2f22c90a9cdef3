// Writing the document's lines back as text.

#include <cstdint>
#include <string>

#include "ini/document_impl.hpp"
#include "ini/large_buffer.hpp"
#include "ini/text.hpp"

namespace brevaki {

using ini_document_records::Line;
using ini_document_records::LineKind;
using ini_document_records::npos;
using ini_document_records::Removal;

namespace {

// Hands the pieces on, giving a line feed that the document writes the text's own line ending.
// Only the bytes the document makes change: a line of the text as read is written as it was read,
// whatever its ending.
class PieceWriter {
 public:
  PieceWriter(const PieceVisitor& write, std::string_view line_ending)
      : _write(write), _windows(line_ending == "\r\n") {}

  // A piece of the text as read, or one that must stand exactly as it is.
  void as_read(std::string_view piece) {
    if (piece.empty()) return;
    _write(piece);
    _last = piece.back();
  }

  // A piece that the document made: its final line feed is the text's line ending.
  void made(std::string_view piece) {
    if (piece.empty()) return;
    if (!_windows || piece.back() != '\n' ||
        (piece.size() == 1 ? _last : piece[piece.size() - 2]) == '\r') {
      as_read(piece);
      return;
    }
    piece.remove_suffix(1);
    as_read(piece);
    as_read("\r\n");
  }

  [[nodiscard]] char last() const { return _last; }

 private:
  const PieceVisitor& _write;
  const bool _windows;
  char _last = '\0';
};

}  // namespace

// An edit can leave a value's last line right above a line that begins with space or tab but
// continued nothing where it stood: an indented header or comment below a removed section, or
// below a parameter added under a bare header, or a line indented deeper than a parameter that an
// edit put above it. Read again, it would join the value; an empty line between the two keeps it
// what it was. `open` is the value that the lines written so far leave open.
bool IniDocument::Impl::needs_guard(const Line& line, const line_syntax::OpenValue& open) const {
  if (indentation == Indentation::ignored || !open.is_open() || line.kind == LineKind::continuation || line.size == 0) return false;
  std::string_view first = line.text();
  if (line.kind == LineKind::segment) {
    first = first.substr(0, line_syntax::first_line_size(first));
  }
  return !text::is_blank(first) && open.continued_by(line_syntax::indentation(first));
}

bool IniDocument::Impl::ends_value(const Line& line) {
  const LineKind kind = line.kind == LineKind::segment ? line.last_kind : line.kind;
  return kind == LineKind::param || kind == LineKind::continuation;
}

// The value that a segment's lines leave open at its end, read as loading read them. Only asked
// where a line that may continue it follows, which an untouched text never has.
line_syntax::OpenValue IniDocument::Impl::open_after(const Line& segment) const {
  line_syntax::OpenValue open;
  line_syntax::for_each_line(segment.text(), [&](std::string_view line) {
    kind_of(line_syntax::content(line), open, segment.section, 0);
  });
  return open;
}

// Whether the next line written after `line` is a header: a separator stands only above the
// header of a section that is still there.
bool IniDocument::Impl::header_follows(const Line& line) const {
  for (std::uint32_t i = line.next; i != npos; i = lines[i].next) {
    if (lines[i].live() && lines[i].kind != LineKind::end) return lines[i].kind == LineKind::header;
  }
  return false;
}

void IniDocument::Impl::write_lines(const PieceVisitor& write,
                                    std::string_view line_ending) const {
  PieceWriter out(write, line_ending);
  bool unended = false;
  line_syntax::OpenValue open;
  const Line* open_segment = nullptr;  // the segment whose end leaves a value open, not yet read
  std::uint32_t previous = npos;
  bool blank_above = false;  // the last line written is blank
  if (byte_order_mark) out.as_read(line_syntax::byte_order_mark);
  // A line that ends in a lone "\r" and that an edit brought right above a piece beginning with
  // "\n" (an empty line, or the line feed owed to an unended line) would merge with it into one
  // "\r\n" ending when read again, and a line would be lost; the "\n" becomes "\r\n" there.
  // Lines that stood so in the loaded text came that way from the source and stay as they were:
  // loaded one after the other, or lines of a segment, which are next to each other in the text.
  const auto put = [&](std::string_view piece, std::uint32_t line, bool made) {
    const auto loaded_together = [&] {
      return previous != npos && ((line == previous + 1 && line < loaded) ||
                                  adjacent_in_text(lines[previous], lines[line]));
    };
    if (out.last() == '\r' && piece.front() == '\n' && !loaded_together()) out.as_read("\r");
    if (made) {
      out.made(piece);
    } else {
      out.as_read(piece);
    }
  };
  for (std::uint32_t i = head; i != npos; i = lines[i].next) {
    const Line& line = lines[i];
    // The end line holds no text: it only marks that the text as read ended with a line ending.
    if (!line.live() || line.kind == LineKind::end) continue;
    // A created section's header stands one empty line below the text above it: where no text
    // is left above, it begins the text, and below a blank line it needs no other.
    if (line.kind == LineKind::separator &&
        (previous == npos || blank_above || !header_follows(line))) {
      continue;
    }
    if (unended) put("\n", i, true);
    if (open_segment != nullptr && line.size > 0 && line.kind != LineKind::continuation) {
      open = open_after(*open_segment);
      open_segment = nullptr;
    }
    if (needs_guard(line, open)) put("\n", i, true);
    if (line.size > 0) put(line.text(), i, !in_text(line.text()));
    unended = !line.has_ending();
    if (line.kind == LineKind::param) {
      open.open(line_syntax::indentation(line.content()));
      open_segment = nullptr;
    } else if (line.kind == LineKind::segment && ends_value(line)) {
      open_segment = &line;
    } else if (line.kind != LineKind::continuation) {
      open.close();
      open_segment = nullptr;
    }
    previous = i;
    if (line.kind != LineKind::separator) {
      blank_above =
          (line.kind == LineKind::segment ? line.last_kind : line.kind) == LineKind::blank;
    }
  }
}

void IniDocument::write_pieces(const PieceVisitor& write, std::string_view line_ending) const {
  _impl->write_lines(write, line_ending);
}

std::string IniDocument::Impl::serialize(std::string_view line_ending) const {
  std::size_t size = 0;
  write_lines([&](std::string_view s) { size += s.size(); }, line_ending);
  std::string out;
  reserve_large(out, size);
  write_lines([&](std::string_view s) { out += s; }, line_ending);
  return out;
}

}  // namespace brevaki
