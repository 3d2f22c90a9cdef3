/*
 * Compares the lines that TextBuffer cuts from small texts, endings included, with those expected.
 * The splitting tests drain the buffer into copies; the last test walks the views themselves,
 * since a copy no longer shows where its line stood.
 */
#include "ini/line_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevaki::line_source_test {
namespace {

// An empty view can only mean the end here: a blank line still carries its ending, so it arrives
// as "\n" and the loop goes on.
std::vector<std::string> lines_of(TextBuffer& buffer) {
  std::vector<std::string> lines;
  for (std::string_view line = buffer.readline(); !line.empty(); line = buffer.readline()) {
    lines.emplace_back(line);
  }
  return lines;
}

TEST(TextBuffer, SplitsAtEveryLineEndingWithoutTranslatingIt) {
  struct Row {
    std::string text;
    std::vector<std::string> lines;
  };
  for (const Row& row : std::vector<Row>{
           {"", {}},
           {"a", {"a"}},
           {"a\n", {"a\n"}},
           {"a\nb", {"a\n", "b"}},
           {"\n\n", {"\n", "\n"}},
           {"a\r\nb\r\n", {"a\r\n", "b\r\n"}},
           {"a\rb\r", {"a\r", "b\r"}},
           {"\r", {"\r"}},
           {"\r\n", {"\r\n"}},
           {"\r\r\n\n", {"\r", "\r\n", "\n"}},
           {"a\r\r\nb", {"a\r", "\r\n", "b"}},
           {"a\rb\nc\r\nd\r", {"a\r", "b\n", "c\r\n", "d\r"}},
           {"x\n\ry\r\rz\n", {"x\n", "\r", "y\r", "\r", "z\n"}},
       }) {
    SCOPED_TRACE(row.text);
    TextBuffer buffer(std::make_shared<const std::string>(row.text));
    EXPECT_EQ(lines_of(buffer), row.lines);
    EXPECT_TRUE(buffer.readline().empty()) << "exhausted buffer yields lines again";
  }
}

// A first line ended by "\r" takes the buffer past the carriage return found at construction, so
// the second line needs a new search; after "\n" the one found still lies ahead.
TEST(TextBuffer, FindsEveryLineEndingWhereverItStandsInALongLine) {
  for (std::size_t at = 0; at < 20; ++at) {
    for (const std::string ending : {"\n", "\r", "\r\n"}) {
      SCOPED_TRACE(std::to_string(at) + " " + std::to_string(ending.size()) + " " + ending.front());
      const std::string first = std::string(at, 'a') + ending;
      const std::string second = std::string(at + 9, 'b') + "\r";
      TextBuffer buffer(std::make_shared<const std::string>(first + second + "\n" + "tail"));
      EXPECT_EQ(lines_of(buffer), (std::vector<std::string>{first, second + "\n", "tail"}));
    }
  }
}

TEST(TextBuffer, LinesAreViewsIntoTheText) {
  const auto text = std::make_shared<const std::string>("[s]\r\nk = v\rlast");
  TextBuffer buffer(text);
  EXPECT_EQ(buffer.text(), text);
  std::size_t offset = 0;
  for (std::string_view line = buffer.readline(); !line.empty(); line = buffer.readline()) {
    EXPECT_EQ(line.data(), text->data() + offset);
    offset += line.size();
  }
  // Lines of 5, 6 and 4 bytes add up to the text's 15, so no byte is left out.
  EXPECT_EQ(offset, text->size());
}

}  // namespace
}  // namespace brevaki::line_source_test
