/*
 * Checks that write-back over pieces yields byte for byte what the text path yields. The first
 * tests take one pass at a time: a sample text is cut into pieces, the pass runs on them, and
 * their concatenation is compared with the result of the text pass or with an expectation worked
 * out in the test. The later ones take whole runs: a Case goes through build_both_ways, which
 * applies its command line to a temporary file and builds the output by both paths from the same
 * state, and the parameterised test compares the two results held in Built.
 */
#include "output/build_output_pieces.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/brevaki.hpp"
#include "ini/failures.hpp"
#include "output/build_output_text.hpp"
#include "output/text_pieces.hpp"
#include "state/run_state.hpp"
#include "support/temp_dir.hpp"

namespace brevaki::build_output_pieces_test {
namespace {

using output_pieces::Pieces;
using testing::TempDir;
using testing::write_file;

// Stands above the list of sample texts because that list is built from it: within one source
// file, such globals are initialised in the order of their definition.
const std::string bom = "\xEF\xBB\xBF";

// Passes may leave empty pieces behind or cut the text in new places, so the tests compare the
// concatenated bytes and not the lists of pieces.
std::string joined(const Pieces& pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text += piece;
  return text;
}

// Calls check with the text cut into pieces in every way with at most two cuts, empty pieces
// included: a pass over pieces must not depend on where the pieces begin and end.
void for_every_cut(std::string_view text, const std::function<void(Pieces)>& check) {
  // The check gets three pieces each time, and a text of n bytes is cut in (n + 1)(n + 2) / 2
  // ways: the empty text once, as three empty pieces, and "\r\n" in six ways, one of which parts
  // the two bytes around an empty piece.
  for (std::size_t first = 0; first <= text.size(); ++first) {
    for (std::size_t second = first; second <= text.size(); ++second) {
      SCOPED_TRACE("cut at " + std::to_string(first) + " and " + std::to_string(second));
      // The pieces are views into the caller's text, which has to outlive the check; the list
      // itself is new for each cut, so a pass may change it freely.
      check({text.substr(0, first), text.substr(first, second - first), text.substr(second)});
    }
  }
}

// Texts with every kind of line end at the start, in the middle and at the end, next to each other
// and to a byte-order mark.
const std::vector<std::string> texts = {
    "",
    "\n",
    "\r",
    "\r\n",
    "a",
    "[s]\nk = v\n",
    "[s]\r\nk = v\r\n",
    "[s]\rk = v\r",
    "[s]\r\nk = v\nj = w\r\n\n",
    "a\r\r\n\n\r",
    "\n\r\n\r\r\n",
    bom + "x\r\n",
    bom + bom + "x\n",
    "\xEF\xBB",
};

TEST(OutputPieces, EndWithLineFeedAsTheTextPathDoes) {
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // A closing "\r" does not count as a line feed, so "\r" becomes "\r\n", while the empty text
    // stays empty. Cuts at the very end leave empty pieces last, which the pass has to skip to
    // find the real last byte.
    const std::string expected = text.empty() || text.ends_with('\n') ? text : text + "\n";
    for_every_cut(text, [&](Pieces pieces) {
      output_pieces::end_with_line_feed(pieces);
      EXPECT_EQ(joined(pieces), expected);
    });
  }
}

// A "\r\n" cut between its two bytes must stay as it is, so the pass has to carry the last byte
// over from piece to piece, past empty ones. For example, "a\r\r\n\n\r" becomes "a\r\r\n\r\n\r":
// only the second line feed has no carriage return before it.
TEST(OutputPieces, WindowsLineEndsAsTheTextPass) {
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    for_every_cut(text, [&](const Pieces& pieces) {
      EXPECT_EQ(joined(output_pieces::to_windows_line_ends(pieces)),
                output_text::to_windows_line_ends(text));
    });
  }
}

// Only the first line end may change. Without the Windows style "[s]\r\nk = v\r\n" becomes "[s]\nk
// = v\r\n"; with it, a lone "\r" in front gains a "\n", and a first line end that is a bare "\n"
// is left alone.
TEST(OutputPieces, FirstLineEndingInStyleAsTheTextPass) {
  for (const std::string& text : texts) {
    for (const bool windows : {false, true}) {
      SCOPED_TRACE(text + (windows ? " windows" : ""));
      for_every_cut(text, [&](Pieces pieces) {
        output_pieces::first_line_ending_in_style(pieces, windows);
        EXPECT_EQ(joined(pieces), output_text::first_line_ending_in_style(text, windows));
      });
    }
  }
}

TEST(OutputPieces, ByteOrderMarkAsTheTextPath) {
  for (const std::string& text : texts) {
    for (const bool mark : {false, true}) {
      SCOPED_TRACE(text + (mark ? " bom" : ""));
      // The conditional covers the whole "or": a mark is added when the flag is set or the text
      // already begins with one. So a text with one mark comes out with two even where the flag is
      // false, while "\xEF\xBB", two bytes of the three, gets none unless the flag asks for it.
      const std::string expected = mark || text.starts_with(bom) ? bom + text : text;
      for_every_cut(text, [&](Pieces pieces) {
        output_pieces::put_byte_order_mark(pieces, mark);
        EXPECT_EQ(joined(pieces), expected);
      });
    }
  }
}

// The pass looks at the header and at most four bytes after it, 13 bytes for "[DEFAULT]". The
// samples fill that window with different mixes of line ends, and in "[DEFAULT]\r\n\r\nx" the "x"
// is the first byte beyond it.
TEST(OutputPieces, LeadingHeaderGoesAsTheTextPassTakesIt) {
  for (const std::string_view text :
       {"[DEFAULT]\n", "[DEFAULT]\r", "[DEFAULT]\r\n", "[DEFAULT]\n\n[s]\n", "[DEFAULT]\r\n\r\nx",
        "[DEFAULT]\n\r\n", "[DEFAULT]\r\r\n", "[DEFAULT]\r\n\r", "[DEFAULT]\nx = 1\n",
        "[DEFAULT]\n\n\n[s]\n"}) {
    for (const bool blank_follows_too : {false, true}) {
      SCOPED_TRACE(std::string(text) + (blank_follows_too ? " blank" : ""));
      for_every_cut(text, [&](Pieces pieces) {
        EXPECT_TRUE(output_pieces::remove_leading_header(pieces, "DEFAULT", blank_follows_too));
        EXPECT_EQ(joined(pieces),
                  output_text::remove_header_line(std::string(text), "DEFAULT", blank_follows_too));
      });
    }
  }
}

// A header elsewhere is the text path's to find: the pieces stay as they are.
TEST(OutputPieces, HeaderThatDoesNotBeginTheTextIsLeftToTheTextPath) {
  // Each text misses a different condition: too short, no line end after the bracket, a longer
  // name, a space or a line feed in front, a space behind. The false result matters as much as the
  // unchanged bytes, since build_output_pieces gives the run up on it.
  for (const std::string_view text :
       {"", "[DEFAULT]", "[DEFAULTS]\n", " [DEFAULT]\n", "\n[DEFAULT]\n", "[DEFAULT] \n"}) {
    SCOPED_TRACE(text);
    for_every_cut(text, [&](Pieces pieces) {
      EXPECT_FALSE(output_pieces::remove_leading_header(pieces, "DEFAULT", true));
      EXPECT_EQ(joined(pieces), text);
    });
  }
}

// The document writes a created header as a piece of its own; the rest of the text may be cut
// anywhere.
TEST(OutputPieces, CreatedHeadersJoinAsTheTextPassJoinsThem) {
  // The concatenated lines are the text and the names are the created sections. Names may repeat,
  // may stand in another order than their headers, and need not occur in the text at all.
  struct Row {
    std::vector<std::string> lines;
    std::vector<std::string> names;
  };
  // Worked through: the second "[b]" of the third row keeps its line feed, as the first one has
  // used up the name; a header that begins the text has nothing to join and leaves its name open
  // for a later one; and "x\n", "[a]\n", "[b]\n" ends as "x[a][b]\n", where the second join
  // shortens the first header's own piece.
  for (const Row& row : std::vector<Row>{
           {{"[s]\n", "a = 1\n", "\n", "\n", "[new]\n", "k = v\n"}, {"new"}},
           {{"[s]\n", "\n", "[new]\n", "k = v\n"}, {"new", "new"}},
           {{"[s]\n", "\n", "[b]\n", "\n", "[c]\n", "k = [b]\n", "\n", "[b]\n"}, {"c", "b"}},
           {{"[new]\n", "k = v\n"}, {"new"}},
           {{"[new]\n", "\n", "[new]\n"}, {"new"}},
           {{"[s]\r\n", "\r", "\n", "[new]\n"}, {"new"}},
           {{"x\n", "[a]\n", "[b]\n"}, {"a", "b"}},
           {{"[s]\n", "[a]\n"}, {"b"}},
       }) {
    std::string text;
    for (const std::string& line : row.lines) text += line;
    SCOPED_TRACE(text);
    const std::string expected = output_text::join_created_headers(text, row.names);
    // Recognises a header by the rule that collect uses: at least four bytes, "[" in front and
    // "]\n" behind. Taking three bytes off "[new]\n" leaves "new". A line such as "k = [b]\n"
    // fails because it does not begin with the bracket.
    const auto created_name = [&](std::string_view line) -> std::optional<std::string_view> {
      if (line.size() < 4 || !line.starts_with('[') || !line.ends_with("]\n")) return std::nullopt;
      const std::string_view name = line.substr(1, line.size() - 3);
      if (std::find(row.names.begin(), row.names.end(), name) == row.names.end()) {
        return std::nullopt;
      }
      return name;
    };
    // Each line a piece, and each line that is no such header cut once more anywhere.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      // Built anew for each cut because the join shortens views. The strings in row.lines are
      // untouched by that and serve the next cut.
      Pieces pieces;
      std::vector<output_pieces::HeaderPiece> headers;
      std::size_t at = 0;
      for (const std::string& line : row.lines) {
        if (const std::optional<std::string_view> name = created_name(line)) {
          // The index is taken before the piece is added, so it is the header's own place,
          // counting any extra piece from a line cut earlier. Going through the lines in order
          // also keeps the headers in the order of their pieces, as the join requires.
          headers.push_back({pieces.size(), *name});
          pieces.emplace_back(line);
        } else if (cut > at && cut < at + line.size()) {
          pieces.push_back(std::string_view(line).substr(0, cut - at));
          pieces.push_back(std::string_view(line).substr(cut - at));
        } else {
          pieces.emplace_back(line);
        }
        at += line.size();
      }
      output_pieces::join_created_headers(pieces, headers);
      EXPECT_EQ(joined(pieces), expected) << "cut at " << cut;
    }
  }
}

// A run as the program makes it, from the command line to the text it would write, both ways.
// "F" in the arguments stands for the file; a --merge reads `merge_input`.
struct Case {
  std::string name;
  std::string text;
  std::vector<std::string> args;
  std::string merge_input;
  bool pieces = true;  // whether the pieces path takes the run
};

// GoogleTest finds this overload through the namespace of Case, so it has to stay in the same one.
// Failures then show the case by its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Holds copies, not views, because the document and the text behind the pieces end with
// build_both_ways. Where the pieces path declines the run, `pieces` is empty and the flag beside
// it stays false and means nothing.
struct Built {
  std::optional<std::string> pieces;  // joined
  bool pieces_equal_text_as_read = false;
  std::string text;
  std::string text_as_read;
};

// The steps of Brevaki::run between the command line and write-back, with the merge input read
// from a file instead of standard input.
Built build_both_ways(const Case& c) {
  TempDir dir;
  const std::string path = dir / "a.ini";
  write_file(path, c.text);
  std::vector<std::string> words{"brevaki"};
  // Only an argument that is exactly "F" is replaced by the path, so a case cannot use "F" as a
  // section, parameter or value.
  for (const std::string& arg : c.args) words.push_back(arg == "F" ? path : arg);
  Brevaki brevaki(words);
  const std::vector<Operation> operations = brevaki.parse_options();
  // A run in del mode with a set among its operations goes on in set mode, and this is settled
  // before any file is parsed.
  if (brevaki.mode == Mode::del &&
      std::any_of(operations.begin(), operations.end(),
                  [](const Operation& operation) { return operation.mode == Mode::set; })) {
    brevaki.mode = Mode::set;
  }
  if (brevaki.mode == Mode::merge) {
    write_file(dir / "merge.ini", c.merge_input);
    brevaki.merge_input = brevaki.parse_file(dir / "merge.ini", NameCase::preserve);
  }
  // Copied between the two parses, so that the value tells of the merge input and not of the
  // target file parsed next.
  brevaki.merge_input_added_default_section = brevaki.added_default_section;
  brevaki.document = brevaki.parse_file(path, NameCase::fold);
  // Comes after the target's parse, as it overrules the flag that then stands. It applies where
  // the merge input's default section was not an added one and has items.
  if (brevaki.mode == Mode::merge && (!brevaki.existing || brevaki.existing == Existing::file) &&
      !brevaki.merge_input_added_default_section &&
      !brevaki.merge_input->section_items(default_section).empty()) {
    brevaki.added_default_section = false;
  }
  for (const Operation& operation : operations) {
    brevaki.set_operation(operation);
    switch (brevaki.mode) {
      case Mode::set:
        brevaki.command_set();
        break;
      case Mode::del:
        brevaki.command_del();
        break;
      case Mode::merge:
        brevaki.command_merge();
        break;
      case Mode::get:
        break;
    }
  }
  Built built;
  built.text_as_read = *brevaki.text_as_read;
  // Both paths run on one state, pieces first. That works because tidying a tidied layout again
  // changes nothing. The pieces are joined and compared at once, before the text path touches the
  // document they may view.
  if (const std::optional<TextPieces> pieces = brevaki.build_output_pieces()) {
    built.pieces = pieces->joined();
    built.pieces_equal_text_as_read = pieces->equals(built.text_as_read);
  }
  built.text = brevaki.build_output_text();
  return built;
}

class BuildOutputPieces : public ::testing::TestWithParam<Case> {};

TEST_P(BuildOutputPieces, GivesTheTextOfTheTextPath) {
  const Case& c = GetParam();
  const Built built = build_both_ways(c);
  // For these runs only the refusal is checked; the text path is then the sole source of the
  // output, with nothing to compare it to.
  if (!c.pieces) {
    EXPECT_FALSE(built.pieces.has_value());
    return;
  }
  // An assertion that leaves the test, since the next line reads the optional.
  ASSERT_TRUE(built.pieces.has_value());
  EXPECT_EQ(*built.pieces, built.text);
  // Checks equals over pieces against a plain string comparison, in both directions: it must hold
  // for output that matches the file and fail for output that does not.
  EXPECT_EQ(built.pieces_equal_text_as_read, built.text == built.text_as_read);
}

// Has a comment, a global, and a blank line before each header, so that edits meet the start, the
// middle and the end of a text.
const std::string file =
    "# settings\ng = 1\n\n[a]\nx = 1\ny = 2\n\n[tail]\ntarget = v\nafter = 1\n";
const std::string crlf_file = "[a]\r\nx = 1\r\n\r\n[tail]\r\ntarget = v\r\n";

// Fields left out keep their defaults: no merge input, and the pieces path expected to take the
// run. The name becomes part of the test's name, so it must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Runs, BuildOutputPieces, ::testing::ValuesIn(std::vector<Case>{
    {.name = "set_near_the_end", .text = file, .args = {"--set", "F", "tail", "target", "w"}},
    {.name = "set_unchanged", .text = file, .args = {"--set", "F", "tail", "target", "v"}},
    {.name = "set_same_size", .text = file, .args = {"--set", "F", "a", "x", "9"}},
    {.name = "add_to_the_last_section", .text = file, .args = {"--set", "F", "tail", "k", "v"}},
    {.name = "add_a_section", .text = file, .args = {"--set", "F", "new", "k", "v"}},
    {.name = "add_sections", .text = file,
     .args = {"--set", "F", "b", "k", "v", "--set", "F", "c", "--set", "F", "b", "j", "w"}},
    {.name = "delete_a_parameter", .text = file, .args = {"--del", "F", "tail", "target"}},
    {.name = "delete_a_section", .text = file, .args = {"--del", "F", "a"}},
    {.name = "delete_the_last_section", .text = file, .args = {"--del", "F", "tail"}},
    {.name = "delete_and_create_a_section_again", .text = file,
     .args = {"--del", "F", "a", "--set", "F", "a", "k", "v"}},
    {.name = "create_delete_and_create_again", .text = file,
     .args = {"--set", "F", "n", "k", "v", "--del", "F", "n", "--set", "F", "n", "k", "w"}},
    {.name = "set_a_global", .text = file, .args = {"--set", "F", "", "g", "2"}},
    {.name = "delete_a_global", .text = file, .args = {"--del", "F", "", "g"}},
    {.name = "add_a_global_to_a_file_without", .text = "[a]\nx = 1\n",
     .args = {"--set", "F", "", "g", "1"}},
    {.name = "add_a_global_by_name", .text = "[a]\nx = 1\n",
     .args = {"--set", "F", "DEFAULT", "g", "1"}},
    {.name = "own_default_header", .text = "[DEFAULT]\ng = 1\n\n[a]\nx = 1\n",
     .args = {"--set", "F", "DEFAULT", "g", "2"}},
    {.name = "header_named_in_a_comment", .text = "# see [DEFAULT]\n[a]\nx = 1\n",
     .args = {"--set", "F", "new", "k", "v"}},
    {.name = "empty_file", .text = "", .args = {"--set", "F", "s", "k", "v"}},
    {.name = "empty_file_global", .text = "", .args = {"--set", "F", "", "k", "v"}},
    {.name = "blank_line_first", .text = "\n[a]\nx = 1\n", .args = {"--set", "F", "b", "k", "v"}},
    {.name = "blank_lines_only", .text = "\n\n", .args = {"--set", "F", "", "k", "v"}},
    {.name = "no_final_line_feed", .text = "[a]\nx = 1", .args = {"--set", "F", "a", "y", "2"}},
    {.name = "no_final_line_feed_new_section", .text = "[a]\nx = 1",
     .args = {"--set", "F", "b", "y", "2"}},
    {.name = "multi_line_value", .text = file, .args = {"--set", "F", "tail", "target", "a\nb"}},
    {.name = "list_item", .text = "[a]\nx = 1, 2\n",
     .args = {"--set", "--list", "F", "a", "x", "3"}},
    {.name = "nospace", .text = "[a]\nx = 1\ny=2\n",
     .args = {"--ini-options=nospace", "--set", "F", "a", "z", "3"}},
    {.name = "space", .text = "[a]\nx=1\n",
     .args = {"--ini-options=space", "--set", "F", "a", "x", "3"}},
    {.name = "uncomment", .text = "[a]\n#k = 1\nx = 1\n",
     .args = {"--ini-options=uncomment", "--set", "F", "a", "k", "2"}},
    {.name = "ignoreindent_without_indentation", .text = "[a]\nx = 1\n",
     .args = {"--ini-options=ignoreindent", "--set", "F", "a", "y", "2"}},
    {.name = "crlf_set", .text = crlf_file, .args = {"--set", "F", "tail", "target", "w"}},
    {.name = "crlf_add", .text = crlf_file, .args = {"--set", "F", "a", "k", "v"}},
    {.name = "crlf_new_section", .text = crlf_file, .args = {"--set", "F", "new", "k", "v"}},
    {.name = "crlf_delete_a_section", .text = crlf_file, .args = {"--del", "F", "a"}},
    {.name = "crlf_first_line_then_line_feeds", .text = "[a]\r\nx = 1\ny = 2\n",
     .args = {"--set", "F", "a", "x", "3"}},
    {.name = "crlf_comes_first", .text = "g = 1\n[a]\r\nx = 1\r\n",
     .args = {"--del", "F", "", "g"}},
    {.name = "lone_cr_comes_first_under_crlf", .text = "g = 1\r\n# c\r[a]\r\nx = 1\r\n",
     .args = {"--del", "F", "", "g"}},
    {.name = "lone_cr", .text = "[a]\rx = 1\r", .args = {"--set", "F", "a", "y", "2"}},
    {.name = "lone_cr_new_section", .text = "[a]\rx = 1\r", .args = {"--set", "F", "b", "y", "2"}},
    {.name = "lone_cr_first_line_crlf_later", .text = "[a]\rx = 1\r\n",
     .args = {"--set", "F", "a", "y", "2"}},
    {.name = "byte_order_mark", .text = bom + file, .args = {"--set", "F", "new", "k", "v"}},
    {.name = "byte_order_mark_global", .text = bom + "[a]\nx = 1\n",
     .args = {"--set", "F", "", "g", "1"}},
    {.name = "u_feff_comes_first", .text = "g = 1\n" + bom + "h = 2\n[a]\n",
     .args = {"--del", "F", "", "g"}},
    {.name = "merge", .text = file, .args = {"--merge", "F"},
     .merge_input = "[a]\nx = 9\nz = 3\n[new]\nk = v\n[tail]\ntarget = m\n"},
    {.name = "merge_globals", .text = "[a]\nx = 1\n", .args = {"--merge", "F"},
     .merge_input = "g = 1\n[a]\ny = 2\n"},
    {.name = "merge_into_a_section", .text = file, .args = {"--merge", "F", "fresh"},
     .merge_input = "[x]\nk = v\n"},
    {.name = "merge_nothing_new", .text = file, .args = {"--merge", "F"},
     .merge_input = "[a]\nx = 1\n"},

    // Passes that can change the text anywhere keep the text path.
    {.name = "sectionspace", .text = file,
     .args = {"--ini-options=sectionspace", "--set", "F", "a", "x", "2"}, .pieces = false},
    {.name = "bare_names", .text = "[a]\nflag\nx = 1\n", .args = {"--set", "F", "a", "x", "2"},
     .pieces = false},
    {.name = "bare_names_in_the_merge_input", .text = file, .args = {"--merge", "F"},
     .merge_input = "[a]\nflag\n", .pieces = false},
    {.name = "indentation", .text = "[a]\n  x = 1\n",
     .args = {"--ini-options=ignoreindent", "--set", "F", "a", "y", "2"}, .pieces = false},
    {.name = "section_spelled_default", .text = file, .args = {"--set", "F", "default", "k", "v"},
     .pieces = false},
    {.name = "delete_every_global", .text = file, .args = {"--del", "F", "DEFAULT"},
     .pieces = false},
}), [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
}  // namespace brevaki::build_output_pieces_test
