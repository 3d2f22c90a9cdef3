// Tidying the runs of blank lines where removed sections stood.

#include <cstdint>

#include "ini/document_impl.hpp"

namespace brevaki {

using ini_document_records::Line;
using ini_document_records::LineKind;
using ini_document_records::npos;
using ini_document_records::Removal;

void IniDocument::Impl::tidy_run(BlankRun& run, bool text_before, bool text_after) {
  if (run.cuts.empty()) return;
  std::size_t from = 0;
  std::size_t to = 0;
  if (!text_after) {
    to = run.lines.size();  // nothing left below: the file ends where the text ends
  } else if (!text_before) {
    from = run.cuts.front();  // nothing left above: the blank lines below the cut go
    to = run.lines.size();
  } else if (run.cuts.back() < run.lines.size()) {
    to = run.cuts.back();  // blank lines on both sides: only those below the last cut stay
  }
  for (std::size_t k = from; k < to; ++k) remove(run.lines[k], Removal::edit);
}

// tidy_layout changes only runs of blank lines (blank, separator and end lines) in which a
// removed section stood, and only by removing lines from them:
// - a run that ends the document goes entirely, so the text ends where its last line ends;
// - a run that starts the document loses the lines below its first cut, which were not at the
//   start before;
// - a run between two lines that hold text keeps only the lines below its last cut when there are
//   any, else it stays as it is. Keeping the lower part keeps what create_section put before a
//   later header, which write-back relies on.
void IniDocument::Impl::tidy() {
  expand_all();
  BlankRun run;
  bool text_before = false;
  bool cut_pending = false;
  for (std::uint32_t i = head; i != npos; i = lines[i].next) {
    const Line& line = lines[i];
    if (!line.live()) {
      // A section that the run made and removed again leaves the text as it found it: only the
      // header of a section that the text had marks a cut.
      cut_pending = cut_pending ||
                    (line.removal == Removal::section && line.kind == LineKind::header &&
                     line.origin != ini_document_records::HeaderOrigin::edit);
      continue;
    }
    if (cut_pending) run.cuts.push_back(run.lines.size());
    cut_pending = false;
    const bool blank = line.kind == LineKind::blank || line.kind == LineKind::separator ||
                       line.kind == LineKind::end;
    if (blank) {
      run.lines.push_back(i);
      continue;
    }
    tidy_run(run, text_before, true);
    run = BlankRun{};
    text_before = true;
  }
  if (cut_pending) run.cuts.push_back(run.lines.size());
  tidy_run(run, text_before, false);
}

}  // namespace brevaki

namespace brevaki {

bool IniDocument::Impl::header_left_out(const Line& line, const WriteStyle& style) {
  if (line.kind != LineKind::header) return false;
  if (line.origin == ini_document_records::HeaderOrigin::load && !style.added_header_kept) {
    return true;
  }
  return style.default_headers_removed &&
         line.content() == default_header;
}

void IniDocument::Impl::leave_out_headers(const WriteStyle& style) {
  if (style.added_header_kept && !style.default_headers_removed) return;
  bool at_start = true;  // no line that is written stands above
  for (std::uint32_t i = head; i != npos; i = lines[i].next) {
    const Line& line = lines[i];
    if (!line.live() || line.kind == LineKind::end) continue;
    if (!header_left_out(line, style)) {
      at_start = false;
      // Only DEFAULT's headers can go, and where the added one alone goes, it begins the text.
      if (!style.default_headers_removed) return;
      continue;
    }
    remove(i, Removal::edit);
    // A header that goes from the top of the text takes the empty line below it along, unless
    // that line is the text's own first line, below the header that the load put above it.
    const bool own_first_line =
        line.origin == ini_document_records::HeaderOrigin::load && begins_with_empty_line;
    if (at_start && !own_first_line) remove_empty_line_after(i);
  }
}

void IniDocument::Impl::remove_empty_line_after(std::uint32_t before) {
  std::uint32_t i = lines[before].next;
  while (i != npos && (!lines[i].live() || lines[i].kind == LineKind::end)) {
    before = i;
    i = lines[i].next;
  }
  if (i == npos) return;
  if (lines[i].kind == LineKind::segment) {
    const std::string_view segment = lines[i].text();
    if (!line_syntax::content(segment.substr(0, line_syntax::first_line_size(segment))).empty()) {
      return;
    }
    expand_after(before);
    i = lines[before].next;
  }
  const Line& line = lines[i];
  const bool empty = (line.kind == LineKind::blank || line.kind == LineKind::separator) &&
                     line.size > 0 && line.content().empty();
  if (empty) remove(i, Removal::edit);
}

// The runs of empty lines (a line ending alone) change; a line of spaces is text.
void IniDocument::Impl::space_sections(bool indentation_ignored) {
  expand_all();
  const auto is_empty = [&](const Line& line) {
    return (line.kind == LineKind::blank || line.kind == LineKind::separator) &&
           line.content().empty();
  };
  std::vector<std::uint32_t> run;  // the empty lines since the last line of text
  std::uint32_t last_text = npos;  // the last line of text so far
  for (std::uint32_t i = head; i != npos; i = lines[i].next) {
    const Line& line = lines[i];
    if (!line.live() || line.size == 0) continue;
    if (is_empty(line)) {
      run.push_back(i);
      continue;
    }
    const bool header = line.kind == LineKind::header &&
                        (indentation_ignored || line.text().front() == '[');
    if (last_text == npos) {
      for (const std::uint32_t empty : run) remove(empty, Removal::edit);
    } else if (header) {
      for (std::size_t k = 1; k < run.size(); ++k) remove(run[k], Removal::edit);
      if (run.empty()) {
        // Ended as the line above is: a "\n" behind a lone "\r" would make the two one ending.
        const std::string_view above = lines[last_text].text();
        const bool lone_carriage_return =
            line_syntax::ending_size(above) == 1 && above.back() == '\r';
        insert_after(last_text, lone_carriage_return ? "\r" : "\n", LineKind::blank, npos);
      } else if (lines[run.front()].kind == LineKind::separator) {
        // The empty line stays whatever stands above it: a line of spaces is no empty line here.
        lines[run.front()].kind = LineKind::blank;
      }
    }
    run.clear();
    last_text = i;
  }
  for (const std::uint32_t empty : run) remove(empty, Removal::edit);
}

}  // namespace brevaki
