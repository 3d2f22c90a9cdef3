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

// An edit can leave a value's last line right above a line that begins with space or tab but
// continued nothing where it stood: an indented header or comment below a removed section, or
// below a parameter added under a bare header, or a line indented deeper than a parameter that an
// edit put above it. Read again, it would join the value; an empty line between the two keeps it
// what it was. `open` is the value that the lines written so far leave open.
bool IniDocument::Impl::needs_guard(const Line& line, const line_syntax::OpenValue& open) {
  if (!open.is_open() || line.kind == LineKind::continuation || line.size == 0) return false;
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
line_syntax::OpenValue IniDocument::Impl::open_after(const Line& segment) {
  line_syntax::OpenValue open;
  line_syntax::for_each_line(segment.text(), [&](std::string_view line) {
    kind_of(line_syntax::content(line), open, segment.section, 0);
  });
  return open;
}

template <class Write>
void IniDocument::Impl::write_lines(const Write& write) const {
  bool wrote = false;
  bool unended = false;
  line_syntax::OpenValue open;
  const Line* open_segment = nullptr;  // the segment whose end leaves a value open, not yet read
  bool after_cr = false;
  std::uint32_t previous = npos;
  if (byte_order_mark) write(line_syntax::byte_order_mark);
  // A line that ends in a lone "\r" and that an edit brought right above a piece beginning with
  // "\n" (an empty line, or the line feed owed to an unended line) would merge with it into one
  // "\r\n" ending when read again, and a line would be lost; the "\n" becomes "\r\n" there.
  // Lines that stood so in the loaded text came that way from the source and stay as they were:
  // loaded one after the other, or lines of a segment, which are next to each other in the text.
  const auto put = [&](std::string_view piece, std::uint32_t line) {
    const bool loaded_together =
        previous != npos &&
        ((line == previous + 1 && line < loaded) || adjacent_in_text(lines[previous], lines[line]));
    if (after_cr && piece.front() == '\n' && !loaded_together) write(std::string_view("\r"));
    write(piece);
    after_cr = piece.back() == '\r';
  };
  // A new header stands one blank line below the text above it, and a text that already ends in
  // blank lines has that line: one of the separators before the header is left out there.
  bool blank_above = false;
  bool separator_left_out = false;
  for (std::uint32_t i = head; i != npos; i = lines[i].next) {
    const Line& line = lines[i];
    if (!line.live()) continue;
    // The end line only keeps the final line ending apart from a line added after it.
    if (line.kind == LineKind::end && !wrote) continue;
    if (line.kind == LineKind::separator && blank_above && !separator_left_out) {
      separator_left_out = true;
      continue;
    }
    if (unended) put("\n", i);
    if (open_segment != nullptr && line.size > 0 && line.kind != LineKind::continuation) {
      open = open_after(*open_segment);
      open_segment = nullptr;
    }
    if (needs_guard(line, open)) put("\n", i);
    if (line.size > 0) put(line.text(), i);
    wrote = true;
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
    if (line.kind != LineKind::separator && line.kind != LineKind::end) {
      blank_above =
          (line.kind == LineKind::segment ? line.last_kind : line.kind) == LineKind::blank;
      separator_left_out = false;
    }
  }
}

void IniDocument::write_pieces(const PieceVisitor& write) const { _impl->write_lines(write); }

std::string IniDocument::Impl::serialize() const {
  std::size_t size = 0;
  write_lines([&](std::string_view s) { size += s.size(); });
  std::string out;
  reserve_large(out, size);
  write_lines([&](std::string_view s) { out += s; });
  return out;
}

}  // namespace brevaki
