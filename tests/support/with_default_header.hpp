#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ini/line_source.hpp"

namespace brevaki::testing {

// Yields "[DEFAULT]" without a line ending before the lines of a text, as the loader does when a
// text needs the default section's header put in front.
class WithDefaultHeader final : public LineSource {
 public:
  explicit WithDefaultHeader(std::shared_ptr<const std::string> text) : _buffer(std::move(text)) {}
  std::string_view readline() override {
    if (!_first) return _buffer.readline();
    _first = false;
    return "[DEFAULT]";
  }
  [[nodiscard]] const std::shared_ptr<const std::string>& text() const override {
    return _buffer.text();
  }

 private:
  TextBuffer _buffer;
  bool _first = true;
};

}  // namespace brevaki::testing
