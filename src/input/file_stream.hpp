#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ini/line_source.hpp"

namespace brevaki {

// Hands out the lines of a file read a block at a time from its start, so that reading a text of
// any size takes one block of memory (or the longest line, where that is longer). It reads at
// explicit offsets and leaves the descriptor's own position alone, so that the same descriptor can
// be read from its start once more. It has no text to keep lines in: a document copies the lines
// it keeps.
class FileStream final : public LineSource {
 public:
  // Sees each stretch of the text once, in order, as it is read. A stretch ends right after a line
  // break ("\n" or "\r") or at the end of the text, so that no character, and nothing that a line
  // holds, is cut between two stretches.
  using Watch = std::function<void(std::string_view stretch)>;

  // A block small enough to stay in the processor's cache between the read that fills it and the
  // scan that splits it, and large enough that a read's fixed cost does not count. Tests take
  // blocks of a few bytes, so that lines and line endings fall across them.
  static constexpr std::size_t default_block_size = std::size_t{128} * 1024;

  FileStream(int descriptor, std::string name, Watch watch,
             std::size_t block_size = default_block_size);

  // Throws std::system_error naming the file when reading fails.
  std::string_view readline() override;
  [[nodiscard]] const std::shared_ptr<const std::string>& text() const override { return _no_text; }
  // The lines of the block that the watch has seen, up to the last line break that no further
  // read can change.
  std::string_view ready_lines(ReadyUse use) override;
  void pass(std::size_t size, const line_syntax::OpenValue& open, bool bare_name) override;

 private:
  // Moves what is left to the front, grows the block if a line fills it, and reads on.
  void read_more();

  const int _descriptor;
  const std::string _name;
  const Watch _watch;
  const std::shared_ptr<const std::string> _no_text;
  std::unique_ptr<char[]> _block;
  std::size_t _capacity;
  std::size_t _begin = 0;    // the first byte not handed out
  std::size_t _end = 0;      // the end of what has been read
  std::size_t _watched = 0;  // the end of what the watch has seen
  // The first "\r" at or after some earlier position, or _end; searched again only once _begin has
  // gone past it, as most texts hold none or one per line. Unknown after a read.
  std::size_t _next_carriage_return = unknown;
  off_t _offset = 0;  // where the next read starts in the file
  bool _at_end = false;

  static constexpr std::size_t unknown = static_cast<std::size_t>(-1);
};

}  // namespace brevaki
