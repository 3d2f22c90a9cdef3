#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ini/line_syntax.hpp"

namespace brevaki {

// Anything that hands out a text one line at a time, each line with its own ending.
class LineSource {
 public:
  LineSource() = default;
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;
  virtual ~LineSource() = default;

  // Returns the next line with its ending ("\n", "\r\n" or a lone "\r"; the last line of a text
  // may have none), or an empty view once the text is exhausted. The view stays valid until the
  // next call, or for as long as text() lives when it points into that text: a document keeps
  // such lines as views instead of copying them.
  virtual std::string_view readline() = 0;

  // The text that the lines are cut from.
  [[nodiscard]] virtual const std::shared_ptr<const std::string>& text() const = 0;

  // Where the first "=" or ":" of the line that readline last handed out stands (npos: it has
  // none), where the source had to look for it anyway; `delimiter_unknown` where it did not. A
  // parse of a large text then looks once, not twice, on nearly every line.
  static constexpr std::size_t delimiter_unknown = static_cast<std::size_t>(-2);
  [[nodiscard]] virtual std::size_t last_delimiter() const { return delimiter_unknown; }

  // Whether a byte-order mark that begins the text still begins the first line, for the document to
  // keep apart. A source that takes the mark out itself says no: a U+FEFF that then begins the
  // first line is the line's own character.
  [[nodiscard]] virtual bool hands_out_byte_order_mark() const { return true; }

  // What a reader of ready lines does with them.
  enum class ReadyUse {
    pass_over,  // keeps nothing of them: a line that the source would change may be offered as is
    keep,       // keeps them as they stand: only lines that the source hands out unchanged
  };
  // The whole lines that the source has read and not handed out yet, each with its ending, for a
  // reader that cuts and reads them in one step instead of taking them one call at a time, then
  // says how much it took with pass(). Empty where the source has none ready, or would have to
  // change a line before handing it out for that use.
  virtual std::string_view ready_lines(ReadyUse use) {
    static_cast<void>(use);
    return {};
  }
  // Takes the first `size` bytes of ready_lines(), whole lines, as handed out: they leave `open` as
  // the value that is open after them, and among them was a bare name where `bare_name`.
  virtual void pass(std::size_t size, const line_syntax::OpenValue& open, bool bare_name) {
    static_cast<void>(size);
    static_cast<void>(open);
    static_cast<void>(bare_name);
  }
};

// Splits a text into lines at "\n", "\r\n" and a lone "\r", without translating the endings.
class TextBuffer final : public LineSource {
 public:
  explicit TextBuffer(std::shared_ptr<const std::string> text);

  std::string_view readline() override;
  [[nodiscard]] const std::shared_ptr<const std::string>& text() const override { return _text; }
  // The rest of the text.
  std::string_view ready_lines(ReadyUse use) override;
  void pass(std::size_t size, const line_syntax::OpenValue& open, bool bare_name) override;

 private:
  std::shared_ptr<const std::string> _text;
  std::size_t _pos = 0;
  // The first "\r" after some earlier position, or the size of the text: searched again only once
  // _pos has gone past it.
  std::size_t _next_carriage_return;
};

}  // namespace brevaki
