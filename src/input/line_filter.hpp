#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ini/line_source.hpp"
#include "ini/line_syntax.hpp"
#include "input/regex.hpp"
#include "state/options.hpp"
#include "state/section_indents.hpp"

namespace brevaki {

// The pattern that finds the lines that carry an indentation marker, with the text before the
// marker and the indentation it moved: write-back puts the indentation back in front.
std::shared_ptr<const Regex> indented_line_regex();

// Stands between the text and the document: strips a byte-order mark, notes the line-ending style,
// completes lines without a delimiter with a placeholder, normalises delimiter spacing on request
// and moves indentation behind the line as a marker comment. Records what it did so that write-back
// can undo it. One filter serves one parse.
class LineFilter : public LineSource {
 public:
  LineFilter(LineSource& text_source, const IniOptions& options);

  // A line the filter left alone is the source's own view (so the document can keep it as a view
  // into the loaded text); a rewritten line lives in the filter until the next call.
  std::string_view readline() override;
  [[nodiscard]] const std::shared_ptr<const std::string>& text() const override {
    return source.text();
  }
  [[nodiscard]] std::size_t last_delimiter() const override { return _last_delimiter; }
  // The filter takes the mark out and notes it in `bom`.
  [[nodiscard]] bool hands_out_byte_order_mark() const override { return false; }

  LineSource& source;
  bool has_bare_names = false;
  bool indented = false;
  std::string last_section = "DEFAULT";
  SectionIndents section_indents;
  std::optional<bool> windows_eol;
  std::optional<bool> bom;

  // The patterns are compiled when first asked for: compiling one costs more than reading a small
  // file, and most runs need none. The pattern that finds the indentation markers again, for
  // write-back.
  [[nodiscard]] const std::shared_ptr<const Regex>& replace_leading() const;
  // What the name of a header line is: the hand-written section_name must mean the same.
  [[nodiscard]] const Regex& section_match() const;

 private:
  void note_first_line(std::string_view& line);
  [[nodiscard]] bool is_section_line(std::string_view line) const;
  std::string_view indented_line(std::string_view line);
  std::string_view complete_with_placeholder(std::string_view line);
  std::string_view space_delimiter(std::string_view line);
  std::string_view move_indentation(std::string_view line);

  // The options that change lines.
  const bool _ignoreindent;
  const bool _nospace;
  const bool _space;
  std::string _line;  // a rewritten line, valid until the next call
  // The value that the lines read so far leave open, as the document will read them: which
  // indented lines continue it and which are lines of their own.
  line_syntax::OpenValue open_value;
  std::size_t _last_delimiter = delimiter_unknown;
  std::unique_ptr<const Regex> _delimiter_spacing;
  mutable std::shared_ptr<const Regex> _replace_leading;
  mutable std::unique_ptr<const Regex> _section_match;
};

// The filter that yields a "[DEFAULT]" header line, without a line ending, before the text.
class AddDefaultSection : public LineFilter {
 public:
  using LineFilter::LineFilter;
  std::string_view readline() override;

  bool first = true;
};

}  // namespace brevaki
