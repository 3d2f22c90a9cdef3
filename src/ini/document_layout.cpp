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
      cut_pending = cut_pending || line.removal == Removal::section;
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
