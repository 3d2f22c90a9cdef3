#include "state/output_sink.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_dir.hpp"

namespace brevaki::output_sink_test {
namespace {

using brevaki::testing::read_file;
using brevaki::testing::TempDir;

// Pieces smaller and larger than the sink's 64 KiB buffer, in the order a listing or an edit
// printed with --output=- hands them over, one at a time, a printer's line of several at once, or
// written in place where the sink has room: small ones are buffered, large ones written where they
// lie, and what reaches the descriptor is every byte in order.
TEST(FdSink, WritesSmallAndLargePiecesInOrder) {
  const std::vector<std::string> pieces = {"a",
                                           std::string(64 * 1024 - 1, 'b'),
                                           "c",
                                           std::string(3 * 64 * 1024 + 5, 'd'),
                                           "e\n",
                                           std::string(64 * 1024, 'f'),
                                           std::string(10, 'g')};
  enum class Way { one_piece, several_pieces, in_place };
  for (const Way way : {Way::one_piece, Way::several_pieces, Way::in_place}) {
    SCOPED_TRACE(static_cast<int>(way));
    TempDir dir;
    const std::string path = (dir.path() / "out").string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::string expected;
    {
      FdSink sink(fd, "out");
      for (const std::string& piece : pieces) {
        if (way == Way::several_pieces) {
          sink.write_pieces({"[ ", piece, "", " ]\n"});
          expected += "[ " + piece + " ]\n";
          continue;
        }
        expected += piece;
        if (way == Way::in_place) {
          if (char* const at = sink.room(piece.size())) {
            std::copy(piece.begin(), piece.end(), at);
            sink.commit(piece.size());
            continue;
          }
        }
        sink.write(piece);
      }
      sink.flush();
    }
    ::close(fd);
    EXPECT_TRUE(read_file(path) == expected);
  }
}

// A descriptor that fails every write: the failure names the sink, for a buffered text at the flush
// and for a large piece at once, and what was not written stays for a later flush (which fails
// again here; it would write nothing, and succeed, had the text been dropped).
TEST(FdSink, AFailedWriteNamesTheSinkAndKeepsWhatWasNotWritten) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full here";
  for (const std::string& text : {std::string("short\n"), std::string(128 * 1024, 'x')}) {
    SCOPED_TRACE(text.size());
    FdSink sink(fd, "standard output");
    try {
      sink.write(text);
      sink.flush();
      FAIL() << "a write to /dev/full succeeded";
    } catch (const std::system_error& failure) {
      EXPECT_EQ(failure.code().value(), ENOSPC);
      EXPECT_NE(std::string(failure.what()).find("standard output"), std::string::npos);
    }
    EXPECT_THROW(sink.flush(), std::system_error);
    sink.flush_quietly();  // gives up on what is left
  }
  ::close(fd);
}

}  // namespace
}  // namespace brevaki::output_sink_test
