#pragma once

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
    if (_buffer.size() + text.size() < block_size) {
      _buffer.append(text);
      return;
    }
    write_through(text);
  }
  // Throws std::system_error naming the stream.
  void flush();
  // Flushes and ignores any failure, for the last moments of a process.
  void flush_quietly() noexcept;

 private:
  static constexpr std::size_t block_size = std::size_t{64} * 1024;

  // Flushes what is buffered, then buffers or writes `text`.
  void write_through(std::string_view text);

  int _fd;
  std::string _name;
  std::string _buffer;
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
