#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ini/line_source.hpp"
#include "ini/line_syntax.hpp"
#include "state/options.hpp"

namespace brevaki {

// Stands between the text and the document: strips a byte-order mark, notes the line-ending style
// and whether the text has bare names (lines of a name alone), and respaces the delimiter of every
// parameter line on request ("nospace", "space"), which is the one change it makes to a line.
// Every other line is handed on as the source's own view. One filter serves one parse.
class LineFilter : public LineSource {
 public:
  LineFilter(LineSource& text_source, const IniOptions& options);

  // A line the filter left alone is the source's own view (so the document can keep it as a view
  // into the loaded text); a respaced line lives in the filter until the next call.
  std::string_view readline() override;
  [[nodiscard]] const std::shared_ptr<const std::string>& text() const override {
    return source.text();
  }
  [[nodiscard]] std::size_t last_delimiter() const override { return _last_delimiter; }
  // The filter takes the mark out and notes it in `bom`.
  [[nodiscard]] bool hands_out_byte_order_mark() const override { return false; }
  // The source's ready lines once the first line has been through the filter. Lines passed over
  // are kept by nobody, so respacing them would change nothing; lines to keep are offered only
  // where the filter respaces none.
  std::string_view ready_lines(ReadyUse use) override;
  void pass(std::size_t size, const line_syntax::OpenValue& open, bool bare_name) override;

  LineSource& source;
  bool has_bare_names = false;
  std::optional<bool> windows_eol;
  std::optional<bool> bom;

 private:
  void note_first_line(std::string_view& line);
  std::string_view space_delimiter(std::string_view line);

  // The options that change how lines read.
  const bool _ignoreindent;
  const bool _nospace;
  const bool _space;
  std::string _line;  // a respaced line, valid until the next call
  // The value that the lines read so far leave open, as the document will read them: which
  // indented lines continue it and which are lines of their own.
  line_syntax::OpenValue open_value;
  std::size_t _last_delimiter = delimiter_unknown;
};

}  // namespace brevaki
