#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace brevaki {

// Where printed text goes.
class OutputSink {
 public:
  OutputSink() = default;
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;
  virtual ~OutputSink() = default;

  virtual void write(std::string_view text) = 0;
  // The pieces one after the other, as one write: a printer hands over an item's line so.
  virtual void write_pieces(std::initializer_list<std::string_view> pieces) {
    for (const std::string_view piece : pieces) write(piece);
  }
  // Room for `size` bytes that the caller writes in place and then hands over with
  // commit(size), or null where the sink has none at hand: a printer that writes a line for each
  // of hundreds of thousands of parameters then writes each straight into the sink's block.
  virtual char* room(std::size_t size) {
    static_cast<void>(size);
    return nullptr;
  }
  virtual void commit(std::size_t size) { static_cast<void>(size); }
};

// A descriptor written in large blocks. A failing write throws std::system_error with its errno,
// which an iostream would have folded into a state bit.
class FdSink final : public OutputSink {
 public:
  FdSink(int fd, std::string name);
  // Unflushed text is dropped here on purpose: flushing is an explicit step of the run.
  ~FdSink() override = default;

  void write(std::string_view text) override {
    // Listing writes a few short pieces per parameter: most go straight into the buffer.
    if (text.size() <= _buffer.size() - _used) {
      copy_in(text);
      return;
    }
    write_through(text);
  }
  void write_pieces(std::initializer_list<std::string_view> pieces) override {
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    if (size > _buffer.size() - _used) {
      for (const std::string_view piece : pieces) write(piece);
      return;
    }
    for (const std::string_view piece : pieces) copy_in(piece);
  }
  char* room(std::size_t size) override {
    return size <= _buffer.size() - _used ? _buffer.data() + _used : nullptr;
  }
  void commit(std::size_t size) override { _used += size; }
  // Throws std::system_error naming the stream.
  void flush();
  // Flushes and ignores any failure, for the last moments of a process.
  void flush_quietly() noexcept;

 private:
  static constexpr std::size_t block_size = std::size_t{64} * 1024;

  // Flushes what is buffered, then buffers or writes `text`.
  void write_through(std::string_view text);
  // Where it fits: a copy into the block costs less than growing a string by it (a listing of
  // 184,008 parameters took 41 M instructions in std::string::append, seven calls a parameter).
  void copy_in(std::string_view text) {
    if (text.empty()) return;  // an empty view may hold no pointer, which memcpy may not take
    std::memcpy(_buffer.data() + _used, text.data(), text.size());
    _used += text.size();
  }

  int _fd;
  std::string _name;
  // The block: its first _used bytes are text not yet written. It is larger than a block only
  // while it holds what a failed write left.
  std::string _buffer;
  std::size_t _used = 0;
};

// Collects the text, for tests and for assembling output.
class StringSink final : public OutputSink {
 public:
  void write(std::string_view text) override { _text += text; }
  [[nodiscard]] const std::string& text() const { return _text; }

 private:
  std::string _text;
};

// The process's standard output.
FdSink& standard_output();

}  // namespace brevaki
