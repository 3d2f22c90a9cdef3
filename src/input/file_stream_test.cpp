#include "input/file_stream.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_dir.hpp"

namespace brevaki::file_stream_test {
namespace {

using brevaki::testing::TempDir;
using brevaki::testing::write_file;

struct Streamed {
  std::vector<std::string> lines;
  std::vector<std::string> stretches;
};

Streamed stream_file(const std::string& path, std::size_t block_size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  Streamed streamed;
  FileStream stream(
      fd, path, [&](std::string_view stretch) { streamed.stretches.emplace_back(stretch); },
      block_size);
  for (std::string_view line = stream.readline(); !line.empty(); line = stream.readline()) {
    streamed.lines.emplace_back(line);
  }
  ::close(fd);
  return streamed;
}

std::vector<std::string> buffer_lines(const std::string& text) {
  TextBuffer buffer(std::make_shared<const std::string>(text));
  std::vector<std::string> lines;
  for (std::string_view line = buffer.readline(); !line.empty(); line = buffer.readline()) {
    lines.emplace_back(line);
  }
  return lines;
}

// Texts whose line endings fall on every side of a block's end: "\r\n" split across two blocks
// must stay one ending, a lone "\r" at a block's end must wait for the next byte, and a line
// longer than a block makes the block grow.
const std::vector<std::string> texts = {
    "",
    "a",
    "[s]\nk = 1\n",
    "[s]\r\nk = 1\r\n\r\nn = 2\r\n",
    "a\rb\rc\r",
    "a\r\n\r\n\rb\n\r",
    "\r",
    "\n\n\n",
    "[s]\nk = " + std::string(300, 'x') + "\nlast without ending",
    "\xEF\xBB\xBF[s]\nk = \xC3\xA4\xE2\x82\xAC\n",
};

// Calls check(path, text, block) with each text written to the file at `path`, read in blocks of
// a few bytes, where lines and line endings fall across blocks, and of the default size.
template <class Check>
void for_each_text_and_block(const Check& check) {
  TempDir dir;
  const std::string path = dir / "f.ini";
  for (const std::string& text : texts) {
    write_file(path, text);
    for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                    FileStream::default_block_size}) {
      SCOPED_TRACE("text '" + text + "', blocks of " + std::to_string(block));
      check(path, text, block);
    }
  }
}

// A reader that passes over lines takes whatever is ready in one piece, and one line at a time
// where nothing is: the lines must be the text's whatever the block, with no "\r\n" split in two
// and no line cut at a block's end.
TEST(FileStream, HasOnlyWholeLinesReady) {
  for_each_text_and_block([](const std::string& path, const std::string& text, std::size_t block) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FileStream stream(fd, path, [](std::string_view) {}, block);
    std::vector<std::string> lines;
    for (;;) {
      const std::string_view ready = stream.ready_lines(LineSource::ReadyUse::pass_over);
      if (!ready.empty()) {
        for (const std::string& line : buffer_lines(std::string(ready))) lines.push_back(line);
        stream.pass(ready.size(), {}, false);
        continue;
      }
      const std::string_view line = stream.readline();
      if (line.empty()) break;
      lines.emplace_back(line);
    }
    ::close(fd);
    EXPECT_EQ(lines, buffer_lines(text));
  });
}

TEST(FileStream, HandsOutTheLinesOfTheTextWhateverItsBlocks) {
  for_each_text_and_block([](const std::string& path, const std::string& text, std::size_t block) {
    const Streamed streamed = stream_file(path, block);
    EXPECT_EQ(streamed.lines, buffer_lines(text));
    std::string watched;
    for (std::size_t k = 0; k < streamed.stretches.size(); ++k) {
      const std::string& stretch = streamed.stretches[k];
      ASSERT_FALSE(stretch.empty());
      if (k + 1 < streamed.stretches.size()) {
        EXPECT_TRUE(stretch.back() == '\n' || stretch.back() == '\r') << stretch;
      }
      watched += stretch;
    }
    EXPECT_EQ(watched, text);
  });
}

TEST(FileStream, LeavesTheDescriptorWhereItStood) {
  TempDir dir;
  const std::string path = dir / "f.ini";
  write_file(path, "[s]\nk = 1\n");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FileStream stream(
      fd, path, [](std::string_view) {}, 4);
  while (!stream.readline().empty()) {
  }
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
  ::close(fd);
}

TEST(FileStream, AReadErrorNamesTheFile) {
  TempDir dir;
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FileStream stream(fd, "the directory", [](std::string_view) {});
  try {
    std::ignore = stream.readline();
    ADD_FAILURE() << "a directory was read";
  } catch (const std::system_error& failure) {
    EXPECT_NE(std::string(failure.what()).find("the directory"), std::string::npos);
  }
  ::close(fd);
}

// A watch that throws ends the reading there: a loader gives up a stream that way.
TEST(FileStream, AWatchThatThrowsEndsTheRead) {
  TempDir dir;
  const std::string path = dir / "f.ini";
  write_file(path, "[s]\nk = 1\n");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FileStream stream(fd, path, [](std::string_view) { throw std::runtime_error("enough"); });
  EXPECT_THROW(std::ignore = stream.readline(), std::runtime_error);
  ::close(fd);
}

}  // namespace
}  // namespace brevaki::file_stream_test
