#include "output/unified_diff.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/output_sink.hpp"

namespace brevaki::unified_diff_test {
namespace {

std::string diff_of(std::string_view old_text, std::string_view new_text,
                    const DiffLabels& labels = {"a.ini", "a.ini"}) {
  StringSink out;
  write_unified_diff(out, old_text, std::span(&new_text, 1), labels);
  return out.text();
}

const std::string sixteen_lines =
    "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10\nl11\nl12\nl13\nl14\nl15\nl16\n";

// Each expected text is what GNU diff -u prints for the same two files, less the time stamps.
TEST(UnifiedDiff, WritesWhatGnuDiffWrites) {
  struct Row {
    std::string name, old_text, new_text, diff;
  };
  for (const Row& row : std::vector<Row>{
           {"equal texts", "[s]\nk = v\n", "[s]\nk = v\n", ""},
           {"one line in the middle", sixteen_lines,
            "l1\nl2\nl3\nl4\nl5\nl6\nl7\nL8\n" + sixteen_lines.substr(24),
            "--- a.ini\n+++ a.ini\n@@ -5,7 +5,7 @@\n l5\n l6\n l7\n-l8\n+L8\n l9\n l10\n l11\n"},
           {"changes six lines apart share a hunk", sixteen_lines,
            "l1\nl2\nX\nl4\nl5\nl6\nl7\nl8\nl9\nY\nl11\nl12\nl13\nl14\nl15\nl16\n",
            "--- a.ini\n+++ a.ini\n@@ -1,13 +1,13 @@\n l1\n l2\n-l3\n+X\n l4\n l5\n l6\n l7\n l8\n"
            " l9\n-l10\n+Y\n l11\n l12\n l13\n"},
           {"changes seven lines apart do not", sixteen_lines,
            "l1\nl2\nX\nl4\nl5\nl6\nl7\nl8\nl9\nl10\nY\nl12\nl13\nl14\nl15\nl16\n",
            "--- a.ini\n+++ a.ini\n@@ -1,6 +1,6 @@\n l1\n l2\n-l3\n+X\n l4\n l5\n l6\n"
            "@@ -8,7 +8,7 @@\n l8\n l9\n l10\n-l11\n+Y\n l12\n l13\n l14\n"},
           {"last line without a line feed", "a\nb", "a\nc",
            "--- a.ini\n+++ a.ini\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n"
            "\\ No newline at end of file\n"},
           {"line feed added at the end", "a\nb", "a\nb\n",
            "--- a.ini\n+++ a.ini\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
           {"line feed taken from the end", "a\nb\n", "a\nb",
            "--- a.ini\n+++ a.ini\n@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ No newline at end of file\n"},
           {"context line without a line feed", "a\nb\nc", "x\nb\nc",
            "--- a.ini\n+++ a.ini\n@@ -1,3 +1,3 @@\n-a\n+x\n b\n c\n\\ No newline at end of "
            "file\n"},
           {"new file", "", "a\nb\n", "--- a.ini\n+++ a.ini\n@@ -0,0 +1,2 @@\n+a\n+b\n"},
           {"emptied file", "a\nb\n", "", "--- a.ini\n+++ a.ini\n@@ -1,2 +0,0 @@\n-a\n-b\n"},
           {"one line becomes two", "x\n", "x\ny\n",
            "--- a.ini\n+++ a.ini\n@@ -1 +1,2 @@\n x\n+y\n"},
           {"carriage returns stay in their lines", "[s]\r\nk = v\r\n", "[s]\r\nk = w\r\n",
            "--- a.ini\n+++ a.ini\n@@ -1,2 +1,2 @@\n [s]\r\n-k = v\r\n+k = w\r\n"},
           {"byte-order mark in the first line", "k = v\n", "\xEF\xBB\xBFk = v\n",
            "--- a.ini\n+++ a.ini\n@@ -1 +1 @@\n-k = v\n+\xEF\xBB\xBFk = v\n"},
       }) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(diff_of(row.old_text, row.new_text), row.diff);
  }
}

// Far enough into the text that the line feeds before the hunk are counted in many blocks.
TEST(UnifiedDiff, NumbersTheLinesOfALongText) {
  std::string old_text;
  for (int i = 1; i <= 20000; ++i) old_text += "n = " + std::to_string(i) + "\n";
  std::string new_text = old_text;
  new_text.replace(new_text.find("n = 19998\n"), 9, "n = x");
  EXPECT_EQ(diff_of(old_text, new_text),
            "--- a.ini\n+++ a.ini\n@@ -19995,6 +19995,6 @@\n n = 19995\n n = 19996\n n = 19997\n"
            "-n = 19998\n+n = x\n n = 19999\n n = 20000\n");
}

TEST(UnifiedDiff, QuotesNamesAsGnuDiffDoes) {
  struct Row {
    std::string name, header;
  };
  for (const Row& row : std::vector<Row>{{"/dev/null", "/dev/null"},
                                         {"dir/a.ini", "dir/a.ini"},
                                         {"caf\xC3\xA9.ini", "caf\xC3\xA9.ini"},
                                         {"x y.ini", "\"x y.ini\""},
                                         {"t\tab\n.ini", "\"t\\tab\\n.ini\""},
                                         {"q\"b\\s.ini", "\"q\\\"b\\\\s.ini\""},
                                         {"bell\a.ini", "\"bell\\007.ini\""}}) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(diff_of("a\n", "b\n", {row.name, "new"}),
              "--- " + row.header + "\n+++ new\n@@ -1 +1 @@\n-a\n+b\n");
  }
}

// Splits a text after each line feed; the last line may have none.
std::vector<std::string_view> lines_of_views(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t length = std::min(text.find('\n'), text.size() - 1) + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

std::vector<std::string> lines_of(std::string_view text) {
  const std::vector<std::string_view> views = lines_of_views(text);
  return {views.begin(), views.end()};
}

// The number of old lines before a hunk, from its header "@@ -START[,COUNT] +...": a hunk of no
// old lines names the line before it.
std::size_t old_lines_before(std::string_view header) {
  const std::string_view range = header.substr(4, header.find(" +") - 4);
  const std::size_t comma = range.find(',');
  const std::size_t start = std::stoul(std::string(range.substr(0, comma)));
  const bool empty = comma != std::string_view::npos && range.substr(comma + 1) == "0";
  return empty ? start : start - 1;
}

// Applies a unified diff to the old text: the test's own reading of the format, which fails on a
// context or deleted line that the old text does not have there, or hunks out of order.
std::string patched(std::string_view old_text, std::string_view diff) {
  const std::vector<std::string> old_lines = lines_of(old_text);
  const std::vector<std::string> diff_lines = lines_of(diff);
  std::string text;
  std::size_t next_old = 0;
  for (std::size_t i = 2; i < diff_lines.size(); ++i) {
    const std::string& line = diff_lines[i];
    if (line.starts_with("@@ -")) {
      const std::size_t before = old_lines_before(line);
      EXPECT_GE(before, next_old) << "hunks out of order";
      for (; next_old < before; ++next_old) text += old_lines.at(next_old);
      continue;
    }
    if (line.starts_with("\\")) continue;
    std::string content = line.substr(1);
    if (i + 1 < diff_lines.size() && diff_lines[i + 1] == "\\ No newline at end of file\n") {
      content.pop_back();
    }
    if (line.front() != '+') {
      EXPECT_EQ(content, old_lines.at(next_old++)) << "at diff line " << i;
    }
    if (line.front() != '-') text += content;
  }
  for (; next_old < old_lines.size(); ++next_old) text += old_lines[next_old];
  return text;
}

// Texts made of a few distinct lines, some of them unique to one side, edited at random: the diff
// must turn the old text into the new one, also where the search gives up on the shortest script.
TEST(UnifiedDiff, AppliedToTheOldTextGivesTheNewOne) {
  std::mt19937 random(19);
  const std::vector<std::string> pool{"[s]\n", "k = v\n", "k = w\r\n", "\n", "# c\n", "x = 1\n"};
  const auto pick = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  for (int round = 0; round < 400; ++round) {
    // Small texts with a few edits, and one long pair past the search's effort limit.
    const bool long_text = round == 0;
    std::vector<std::string> old_lines(long_text ? 2500 : pick(30));
    for (std::string& line : old_lines) line = pool[pick(pool.size())];
    std::vector<std::string> new_lines = old_lines;
    // Two unrelated long texts of the same lines differ in more than two thousand places.
    if (long_text) {
      for (std::string& line : new_lines) line = pool[pick(pool.size())];
    }
    const std::size_t edits = long_text ? 0 : pick(8);
    for (std::size_t edit = 0; edit < edits; ++edit) {
      const std::string line =
          pick(4) == 0 ? "u" + std::to_string(pick(1000)) + "\n" : pool[pick(pool.size())];
      const std::size_t kind = new_lines.empty() ? 1 : pick(3);
      if (kind == 0) new_lines[pick(new_lines.size())] = line;
      if (kind == 1)
        new_lines.insert(
            new_lines.begin() + static_cast<std::ptrdiff_t>(pick(new_lines.size() + 1)), line);
      if (kind == 2)
        new_lines.erase(new_lines.begin() + static_cast<std::ptrdiff_t>(pick(new_lines.size())));
    }
    std::string old_text;
    for (const std::string& line : old_lines) old_text += line;
    std::string new_text;
    for (const std::string& line : new_lines) new_text += line;
    if (pick(3) == 0 && !old_text.empty()) old_text.pop_back();
    if (pick(3) == 0 && !new_text.empty()) new_text.pop_back();
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(patched(old_text, diff_of(old_text, new_text)), new_text);
  }
}

// The new text as an editor leaves it: views of the old text's lines, whole or cut in two, and
// lines of its own between them.
struct EditedText {
  std::vector<std::string_view> pieces;
  std::deque<std::string> own_lines;  // what the pieces that are no views hold

  void add_own(std::string line) { pieces.emplace_back(own_lines.emplace_back(std::move(line))); }
  [[nodiscard]] std::string joined() const {
    std::string text;
    for (const std::string_view piece : pieces) text += piece;
    return text;
  }
};

std::string diff_of_pieces(std::string_view old_text, const EditedText& edited) {
  StringSink out;
  write_unified_diff(out, old_text, edited.pieces, {"a.ini", "a.ini"});
  return out.text();
}

// Edits each line of the old text at random. `moves` lets a line also come back in another place
// and the inserted lines repeat, where several diffs are as short and the one found depends on
// what the pieces show.
EditedText edited_at_random(std::string_view old_text, std::mt19937& random, bool moves) {
  const auto pick = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  EditedText edited;
  std::vector<std::string_view> moved;
  if (pick(8) == 0) edited.add_own("\xEF\xBB\xBF");
  std::size_t own = 0;
  for (const std::string_view line : lines_of_views(old_text)) {
    if (moves && pick(10) == 0) {
      moved.push_back(line);
    } else if (moves && !moved.empty() && pick(10) == 0) {
      edited.pieces.push_back(moved.back());
      moved.pop_back();
    }
    switch (pick(12)) {
      case 0:  // deleted
        break;
      case 1:  // rewritten
        edited.add_own(std::string(line.substr(0, line.size() / 2)) + " new\n");
        break;
      case 2:  // a line inserted before
        edited.add_own(moves ? "k = v\n" : "u" + std::to_string(own++) + "\n");
        edited.pieces.push_back(line);
        break;
      case 3:  // cut in two, with bytes of its own between
        edited.pieces.push_back(line.substr(0, line.size() / 2));
        edited.add_own(pick(2) == 0 ? "" : "x");
        edited.pieces.push_back(line.substr(line.size() / 2));
        break;
      case 4:  // a Windows line end
        if (line.ends_with('\n') && !line.ends_with("\r\n")) {
          edited.pieces.push_back(line.substr(0, line.size() - 1));
          edited.add_own("\r\n");
        } else {
          edited.pieces.push_back(line);
        }
        break;
      case 5:  // the same bytes, but no view
        edited.add_own(std::string(line));
        break;
      default:
        edited.pieces.push_back(line);
    }
  }
  for (const std::string_view line : moved) edited.pieces.push_back(line);
  if (pick(6) == 0) {
    const std::string_view last = edited.pieces.empty() ? "" : edited.pieces.back();
    if (last.ends_with('\n')) edited.pieces.back() = last.substr(0, last.size() - 1);
  }
  if (pick(6) == 0) edited.add_own("tail");
  return edited;
}

// The old text's lines: numbered, so that each is unique, or a few repeated ones; some end in
// "\r\n" or a lone "\r", and the last may have no line feed.
std::string old_text_at_random(std::mt19937& random, bool repeats) {
  const auto pick = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  const std::vector<std::string> ends{"\n", "\n", "\n", "\r\n", "\r"};
  std::string text;
  const std::size_t lines = pick(40);
  for (std::size_t i = 0; i < lines; ++i) {
    text += (repeats ? "k = " + std::to_string(pick(3)) : "n = " + std::to_string(i)) +
            ends[pick(ends.size())];
  }
  if (pick(4) == 0 && !text.empty()) text.pop_back();
  return text;
}

// Where the lines are unique, one diff is shortest, and both ways of comparing find it: the pieces
// that view the old text are taken as equal, the whole new text is compared line by line.
TEST(UnifiedDiff, PiecesGiveTheDiffOfTheWholeText) {
  std::mt19937 random(23);
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string old_text = old_text_at_random(random, false);
    const EditedText edited = edited_at_random(old_text, random, false);
    EXPECT_EQ(diff_of_pieces(old_text, edited), diff_of(old_text, edited.joined()));
  }
}

// With lines moved and repeated, the diff of the pieces may be another than the whole text's, but
// it still turns the old text into the new one.
TEST(UnifiedDiff, PiecesOfMovedAndRepeatedLinesGiveADiffThatApplies) {
  std::mt19937 random(29);
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string old_text = old_text_at_random(random, true);
    const EditedText edited = edited_at_random(old_text, random, true);
    EXPECT_EQ(patched(old_text, diff_of_pieces(old_text, edited)), edited.joined());
  }
}

}  // namespace
}  // namespace brevaki::unified_diff_test
