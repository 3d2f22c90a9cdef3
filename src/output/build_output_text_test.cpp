/*
 * Checks the last stage of a run, where the edited document becomes the text to write. Most cases
 * are table rows: build() turns a row into a fresh RunState, loads the row's text into its
 * document and returns what build_output_text() makes of it, which must match the expected text
 * byte for byte. Another test feeds that output back in to show that a second run changes nothing,
 * and one creates a section through the document itself. The rest call single passes directly,
 * where edge cases or sheer size matter more than how the passes combine.
 */
#include "output/build_output_text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "state/run_state.hpp"
#include "ini/line_source.hpp"
#include "input/line_filter.hpp"
#include "input/regex.hpp"
#include "support/options.hpp"

namespace brevaki::build_output_text_test {
namespace {

// A std::string rather than no_arg itself, so that the rows can join it to string literals with
// "+".
const std::string placeholder(no_arg);
const std::string bom = "\xEF\xBB\xBF";

// The facts of a run that decide what write-back does with the serialised document. The text is
// loaded into the document as it stands, markers included, the way the input filter hands lines on.
struct Row {
  // Becomes the last part of the GoogleTest test name, so it must be unique among the rows and
  // hold only ASCII letters, digits and underscores.
  std::string name;
  std::string text;
  std::string expected;
  // An added "[DEFAULT]" header survives only under set or merge, and then only with
  // section_explicit_default; under del it goes even with that flag.
  Mode mode = Mode::set;
  std::optional<std::string> section = "s";
  // Left empty together with Mode::del and section "DEFAULT", it means that all globals are
  // deleted, which takes out every "[DEFAULT]" header line. With a value such as "a", the file's
  // own header stays.
  std::optional<std::string> param;
  // Says that the "[DEFAULT]" at the top of the text was put there for the parse. The same text
  // without this flag keeps its header.
  bool added_default_section = false;
  bool section_explicit_default = false;
  // Decides whether the empty line after an added header belongs to the file. From
  // "[DEFAULT]\n\n[s]\n", false leaves "[s]\n" and true leaves "\n[s]\n".
  bool newline_at_start = false;
  std::vector<std::string> ini_options;  // as --ini-options names them
  // Read only when "sectionspace" is off, since that pass sets the blank lines before all headers
  // itself. Names are given as the document holds them, with the default prefix where there is
  // one.
  std::vector<std::string> created_sections;
  // Takes the prefix out of the text and out of created_sections alike; were only one of them
  // stripped, the join would not find the header.
  bool default_prefix_used = false;
  bool indented = false;
  // Turns each "\n" into "\r\n" but leaves a lone "\r" alone, except at the end of the first line,
  // which is completed to "\r\n".
  bool windows_eol = false;
  bool has_bare_names = false;
  // False does not rule out a mark in the output: a text that begins with U+FEFF after the other
  // passes gets one in front anyway.
  bool bom = false;
};

// Facts that Row has no member for, such as removed_section and own_default_header, keep the
// values RunState starts with, so a case that depends on them needs a new member here or a test of
// its own.
std::string build(const Row& row) {
  RunState brevaki;
  brevaki.mode = row.mode;
  brevaki.section = row.section;
  brevaki.param = row.param;
  brevaki.added_default_section = row.added_default_section;
  brevaki.section_explicit_default = row.section_explicit_default;
  brevaki.newline_at_start = row.newline_at_start;
  // Has to be set before the document is made, because the delimiters below are chosen from it.
  // The placeholder pass searches for "=" or " = " by the same option, so document and pass must
  // agree.
  brevaki.ini_options = ini_options_named(row.ini_options);
  brevaki.created_sections = row.created_sections;
  brevaki.default_prefix_used = row.default_prefix_used;
  // The pattern is set for every row, so this flag alone decides whether the indentation pass
  // runs.
  brevaki.indented = row.indented;
  // The pattern that loading hands to write-back.
  brevaki.replace_leading = indented_line_regex();
  brevaki.windows_eol = row.windows_eol;
  brevaki.has_bare_names = row.has_bare_names;
  brevaki.bom = row.bom;
  brevaki.document.emplace(NameCase::fold,
                       brevaki.ini_options.nospace ? Delimiters::tight : Delimiters::spaced);
  TextBuffer lines(std::make_shared<const std::string>(row.text));
  brevaki.document->load(lines);
  return brevaki.build_output_text();
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Row.
// Without it a failing row would be shown as a dump of its bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class BuildOutputText : public ::testing::TestWithParam<Row> {};

TEST_P(BuildOutputText, UndoesWhatLoadingAndEditingPutIn) {
  const Row& row = GetParam();
  EXPECT_EQ(build(row), row.expected);
}

// Designated initializers must follow the order in which Row declares its members, and members
// left out take the defaults given there. A new member therefore needs a default, and moving one
// can stop rows from compiling.
INSTANTIATE_TEST_SUITE_P(Steps, BuildOutputText, ::testing::ValuesIn(std::vector<Row>{
    {.name = "empty_stays_empty", .text = "", .expected = ""},
    {.name = "final_line_feed_added", .text = "[s]\nk = v", .expected = "[s]\nk = v\n"},

    // The DEFAULT header.
    {.name = "added_header_goes", .text = "[DEFAULT]\na = 1\nb = 2\n[s]\n",
     .expected = "a = 1\nb = 2\n[s]\n", .section = "DEFAULT", .added_default_section = true},
    {.name = "added_header_goes_with_the_blank_line_after_it", .text = "[DEFAULT]\n\n[s]\n",
     .expected = "[s]\n", .added_default_section = true},
    {.name = "text_that_began_with_a_blank_line_keeps_it", .text = "[DEFAULT]\n\n[s]\n",
     .expected = "\n[s]\n", .added_default_section = true, .newline_at_start = true},
    {.name = "header_not_added_stays", .text = "[DEFAULT]\na = 1\n",
     .expected = "[DEFAULT]\na = 1\n"},
    {.name = "explicit_default_keeps_added_header_after_set",
     .text = "[DEFAULT]\na = 1\n[s]\n", .expected = "[DEFAULT]\na = 1\n[s]\n",
     .section = "DEFAULT", .param = "a", .added_default_section = true,
     .section_explicit_default = true},
    {.name = "explicit_default_keeps_added_header_after_merge", .text = "[DEFAULT]\na = 1\n",
     .expected = "[DEFAULT]\na = 1\n", .mode = Mode::merge, .section = std::nullopt,
     .added_default_section = true, .section_explicit_default = true},
    {.name = "explicit_default_loses_added_header_after_del", .text = "[DEFAULT]\n[s]\n",
     .expected = "[s]\n", .mode = Mode::del, .section = "DEFAULT", .param = "a",
     .added_default_section = true, .section_explicit_default = true},
    {.name = "deleting_all_globals_takes_the_own_header",
     .text = "# see [DEFAULT]\n[DEFAULT]\n[s]\nx = 1\n",
     .expected = "# see [DEFAULT]\n[s]\nx = 1\n",
     .mode = Mode::del, .section = "DEFAULT"},
    {.name = "deleting_one_global_keeps_the_own_header", .text = "[DEFAULT]\n[s]\n",
     .expected = "[DEFAULT]\n[s]\n", .mode = Mode::del, .section = "DEFAULT", .param = "a"},
    {.name = "header_text_inside_a_value_stays", .text = "[s]\nx = [DEFAULT]\ny = 1\n",
     .expected = "[s]\nx = [DEFAULT]\ny = 1\n", .mode = Mode::del, .section = "DEFAULT"},
    // The header goes whatever its line end, as does the empty line after it.
    {.name = "deleting_all_globals_takes_a_crlf_header", .text = "[DEFAULT]\r\n[s]\r\nx = 1\r\n",
     .expected = "[s]\r\nx = 1\r\n", .mode = Mode::del, .section = "DEFAULT",
     .windows_eol = true},
    {.name = "deleting_all_globals_takes_a_lone_cr_header", .text = "[DEFAULT]\r[s]\rx = 1\r",
     .expected = "[s]\rx = 1\r\n", .mode = Mode::del, .section = "DEFAULT"},
    {.name = "deleting_all_globals_takes_a_crlf_header_and_blank_line",
     .text = "[DEFAULT]\r\n\r\n\r\n[s]\r\n", .expected = "\r\n[s]\r\n", .mode = Mode::del,
     .section = "DEFAULT", .windows_eol = true},
    {.name = "deleting_all_globals_takes_a_later_crlf_header",
     .text = "[s]\r\nx = 1\r\n[DEFAULT]\r\n", .expected = "[s]\r\nx = 1\r\n",
     .mode = Mode::del, .section = "DEFAULT", .windows_eol = true},
    {.name = "added_header_leaves_a_crlf_blank_line_of_the_text", .text = "[DEFAULT]\n\r\n[s]\r\n",
     .expected = "\r\n[s]\r\n", .added_default_section = true, .newline_at_start = true,
     .windows_eol = true},

    // Sections that the run created lose the line feed before their header, once.
    {.name = "created_header_joins", .text = "[s]\na = 1\n\n\n[new]\nk = v\n",
     .expected = "[s]\na = 1\n\n[new]\nk = v\n", .created_sections = {"new"}},
    {.name = "created_twice_joins_once", .text = "[s]\n\n[new]\nk = v\n",
     .expected = "[s]\n[new]\nk = v\n", .created_sections = {"new", "new"}},
    {.name = "each_created_header_joins_only_its_first_occurrence",
     .text = "[s]\n\n[b]\n\n[c]\nk = [b]\n\n[b]\n",
     .expected = "[s]\n[b]\n[c]\nk = [b]\n\n[b]\n", .created_sections = {"c", "b"}},
    {.name = "created_header_not_found_changes_nothing", .text = "[s]\n\n[a]\n",
     .expected = "[s]\n\n[a]\n", .created_sections = {"b"}},
    {.name = "created_header_at_the_start_has_no_line_feed_to_lose", .text = "[new]\nk = v\n",
     .expected = "[new]\nk = v\n", .created_sections = {"new"}},
    {.name = "adjusted_default_name_joins_under_its_written_name",
     .text = "[s]\n\n[brevaki_default_adjust\xFF_Default]\nk = v\n",
     .expected = "[s]\n[Default]\nk = v\n", .section = "brevaki_default_adjust\xFF_Default",
     .created_sections = {"brevaki_default_adjust\xFF_Default"}, .default_prefix_used = true},

    // "sectionspace".
    {.name = "sectionspace_of_empty_text", .text = "", .expected = "\n",
     .ini_options = {"sectionspace"}},
    {.name = "sectionspace_adds_a_blank_line", .text = "[a]\nx = 1\n[b]\ny = 2\n",
     .expected = "[a]\nx = 1\n\n[b]\ny = 2\n", .ini_options = {"sectionspace"}},
    {.name = "sectionspace_squeezes_blank_lines", .text = "[a]\nx = 1\n\n\n\n[b]\ny = 2",
     .expected = "[a]\nx = 1\n\n[b]\ny = 2\n", .ini_options = {"sectionspace"}},
    {.name = "sectionspace_leaves_lines_after_a_header", .text = "[a]\n\n\nx = 1\n",
     .expected = "[a]\n\n\nx = 1\n", .ini_options = {"sectionspace"}},
    {.name = "sectionspace_trims_both_ends", .text = "\n\n# c\n[a]\nx = 1\n\n\n",
     .expected = "# c\n\n[a]\nx = 1\n", .ini_options = {"sectionspace"}},
    {.name = "sectionspace_leaves_brackets_inside_lines",
     .text = "[a]\nx = x[1]\ny = [::1]:80\n# [c]\n",
     .expected = "[a]\nx = x[1]\ny = [::1]:80\n# [c]\n",
     .ini_options = {"sectionspace"}},
    {.name = "sectionspace_counts_crlf_as_one_line_end",
     .text = "\r\n[a]\r\nx = 1\r\n\r\n\r\n[b]\r\n[c]\r\n\r\n",
     .expected = "[a]\r\nx = 1\r\n\r\n[b]\r\n\r\n[c]\r\n",
     .ini_options = {"sectionspace"}, .windows_eol = true},
    {.name = "sectionspace_output_is_settled_under_crlf",
     .text = "[a]\r\nx = 1\r\n\r\n[b]\r\n", .expected = "[a]\r\nx = 1\r\n\r\n[b]\r\n",
     .ini_options = {"sectionspace"}, .windows_eol = true},
    // A lone "\r" ends a line too: the blank line before a header is one, ended as the line above.
    {.name = "sectionspace_counts_a_lone_cr_as_a_line_end",
     .text = "\r\r[a]\rx = 1\r[b]\r\r\r[c]\ry = 2\r\r",
     .expected = "[a]\rx = 1\r\r[b]\r\r[c]\ry = 2\r\n", .ini_options = {"sectionspace"}},
    {.name = "sectionspace_output_is_settled_under_lone_cr",
     .text = "[a]\rx = 1\r\r[b]\r", .expected = "[a]\rx = 1\r\r[b]\r\n",
     .ini_options = {"sectionspace"}},
    {.name = "sectionspace_instead_of_joining_created_headers", .text = "[a]\n[new]\nk = v\n",
     .expected = "[a]\n\n[new]\nk = v\n", .ini_options = {"sectionspace"},
     .created_sections = {"new"}},

    // Indentation, line endings, placeholder, byte-order mark.
    {.name = "indentation_restored",
     .text = "[s] ;brevaki_indent\xFF>\t<\nkey = value ;brevaki_indent\xFF>  <\n",
     .expected = "\t[s]\n  key = value\n", .indented = true},
    {.name = "indentation_restored_before_crlf",
     .text = "[s]\r\nx = 1\r ;brevaki_indent\xFF>  <\nnew = 2 ;brevaki_indent\xFF>  <\n",
     .expected = "[s]\r\n  x = 1\r\n  new = 2\r\n", .indented = true, .windows_eol = true},
    {.name = "crlf_restored_on_every_line", .text = "[s]\r\nk = v\r\nnew = 1\n",
     .expected = "[s]\r\nk = v\r\nnew = 1\r\n", .windows_eol = true},
    {.name = "placeholder_removed", .text = "[s]\nflag = " + placeholder + "\nk = v\n",
     .expected = "[s]\nflag\nk = v\n", .has_bare_names = true},
    {.name = "placeholder_removed_under_nospace", .text = "[s]\nflag=" + placeholder + "\nk=v\n",
     .expected = "[s]\nflag\nk=v\n", .ini_options = {"nospace"}, .has_bare_names = true},
    {.name = "placeholder_removed_before_crlf", .text = "[s]\r\nflag = " + placeholder + "\n",
     .expected = "[s]\r\nflag\r\n", .windows_eol = true, .has_bare_names = true},
    {.name = "placeholder_removed_before_the_indentation",
     .text = "[s]\nflag = " + placeholder + " ;brevaki_indent\xFF>  <\n",
     .expected = "[s]\n  flag\n", .indented = true, .has_bare_names = true},
    // Only the placeholder goes, never text that spells its name.
    {.name = "placeholder_name_in_values_stays",
     .text = "[s]\nflag = " + placeholder + "\nk = brevaki_no_arg\nj = a = brevaki_no_arg x\n",
     .expected = "[s]\nflag\nk = brevaki_no_arg\nj = a = brevaki_no_arg x\n",
     .has_bare_names = true},
    {.name = "bom_restored", .text = "[s]\n", .expected = bom + "[s]\n", .bom = true},
    // A U+FEFF that an edit brought to the front stays the line's: a mark goes in front of it.
    {.name = "bom_put_before_a_first_line_beginning_with_u_feff",
     .text = "[DEFAULT]\n" + bom + "x = 1\n[s]\n", .expected = bom + bom + "x = 1\n[s]\n",
     .section = "DEFAULT", .added_default_section = true},
    {.name = "bom_kept_once_before_a_first_line_beginning_with_u_feff",
     .text = "[DEFAULT]\n" + bom + "x = 1\n", .expected = bom + bom + "x = 1\n",
     .section = "DEFAULT", .added_default_section = true, .bom = true},
}), [](const ::testing::TestParamInfo<Row>& p) { return p.param.name; });

// Only stability is checked here: the first output serves as the expected text of the second run.
// What the layout should look like is left to the "sectionspace" rows above.
TEST(BuildOutputText, SectionspaceIsSettledAfterOneRun) {
  struct Text {
    std::string text;
    bool windows_eol;
  };
  // In the last text the order of passes matters. Spacing turns "# c\r[s]" into "# c\r\r[s]", and
  // the first line's ending then becomes "\r\n", giving "# c\r\n\r[s]". The next run reads that as
  // one line end and one empty line and keeps both. Had the empty line been made with "\n", the
  // two would have merged into a single "\r\n" and the blank line would be lost.
  for (const Text& start : std::vector<Text>{{"\n[a]\nx = 1\n[b]\n\n\n[c]\n\n", false},
                                             {"[a]\r\n\r\n\r\n[b]\r\nx = 1", true},
                                             {"[a]\rx = 1\r[b]\r\r\r[c]\r\r", false},
                                             {"[a]\r\n\r[b]\rx = 1\n\r\n", true},
                                             // The first line's "\r" becomes "\r\n" after the
                                             // blank line below it was made.
                                             {"# c\r[s]\r\nk = 1\r\n", true}}) {
    SCOPED_TRACE(start.text);
    // The name stays empty because no test is named after this row; the trace above identifies a
    // failure. Both runs use the same windows_eol.
    Row row{.text = start.text, .ini_options = {"sectionspace"}, .windows_eol = start.windows_eol};
    row.text = build(row);
    EXPECT_EQ(build(row), row.text);
  }
}

// The document puts an empty line and the header after the last line; joining the header takes
// one line feed, which leaves exactly one blank line after the text that was read.
TEST(BuildOutputText, CreatedSectionStandsAfterOneBlankLine) {
  RunState brevaki;
  brevaki.mode = Mode::set;
  brevaki.document.emplace();
  TextBuffer lines(std::make_shared<const std::string>("[DEFAULT]\na = 1\n"));
  brevaki.document->load(lines);
  brevaki.added_default_section = true;
  brevaki.document->create_section("new");
  brevaki.document->set_value("new", "k", "v");
  // The join looks only at this list. Before it the text is "a = 1\n\n\n[new]\nk = v\n", with the
  // added header already gone; without this entry both empty lines would remain.
  brevaki.created_sections.emplace_back("new");
  EXPECT_EQ(brevaki.build_output_text(), "a = 1\n\n[new]\nk = v\n");
}

// The text is compacted in place, so every match must go, whether it stands first, last, next to
// another or overlapping one (left to right, as a search finds them), and everything else stays.
TEST(EraseAll, RemovesEveryMatchAndKeepsTheRest) {
  struct Case {
    std::string text;
    std::string what;
    std::string expected;
  };
  // For "xabyabz", kept starts at 1 and copied at 3. The next match at 4 moves "y" to index 1,
  // making kept 2 and copied 6, and erasing 4 characters from index 2 leaves "xyz". In "aaaaa" the
  // matches at 0 and 2 go, and the single "a" left over is no match.
  for (const Case& row : std::vector<Case>{
           {"", "ab", ""},
           {"xyz", "ab", "xyz"},
           {"ab", "ab", ""},
           {"abab", "ab", ""},
           {"abxab", "ab", "x"},
           {"xabyabz", "ab", "xyz"},
           {"aaaaa", "aa", "a"},
           {"k = " + placeholder + "\nm = " + placeholder + "\n", " = " + placeholder, "k\nm\n"},
       }) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(output_text::erase_all(row.text, row.what), row.expected);
  }
}

// A merge may create thousands of sections; joining their headers must not search the text once
// for each of them. The run is not timed: a quadratic pass would make it take minutes.
TEST(JoinCreatedHeaders, HandlesManySections) {
  std::string text = "[s]\n";
  std::string expected = "[s]\n";
  std::vector<std::string> names;
  for (int i = 0; i < 20'000; ++i) {
    names.push_back("n" + std::to_string(i));
    // The leading "\n" is the empty line that the join takes out, so the expected text is shorter
    // by one byte per section. The names are listed in text order, and the scan ends early only
    // once all are found, here at the last header.
    text += "\n[" + names.back() + "]\nk = v\n";
    expected += "[" + names.back() + "]\nk = v\n";
  }
  EXPECT_EQ(output_text::join_created_headers(text, names), expected);
}

TEST(FirstLineEndingInStyle, TouchesOnlyAFirstLineEndingOfTheOtherStyle) {
  struct Ending {
    std::string text;
    bool windows_line_ends;
    std::string expected;
  };
  // In "\r\r\n" the first ending is the lone "\r" at index 0, since the character after it is
  // another "\r"; a "\n" inserted at index 1 gives "\r\n\r\n". Later endings stay as they are,
  // even where they differ from the style asked for.
  for (const Ending& row : std::vector<Ending>{
           {"a\r\nb\r\n", false, "a\nb\r\n"},
           {"\r\nb\r\n", false, "\nb\r\n"},
           {"a\nb\r\n", false, "a\nb\r\n"},
           {"a\rb\r\n", false, "a\rb\r\n"},
           {"a\r", false, "a\r"},
           {"a\rb\r\n", true, "a\r\nb\r\n"},
           {"a\r", true, "a\r\n"},
           {"\r\r\n", true, "\r\n\r\n"},
           {"a\r\nb\r", true, "a\r\nb\r"},
           {"a", true, "a"},
           {"", true, ""},
           {"", false, ""},
       }) {
    // The empty text appears under both styles, so the message names the style as well.
    EXPECT_EQ(output_text::first_line_ending_in_style(row.text, row.windows_line_ends),
              row.expected)
        << row.text << (row.windows_line_ends ? " windows" : "");
  }
}

}  // namespace
}  // namespace brevaki::build_output_text_test
