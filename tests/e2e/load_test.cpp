/*
 * Checks how the program reads a configuration from a file or standard input and what it gives
 * back after an operation: text details such as the byte-order mark, line endings and an absent
 * "[DEFAULT]" line have to survive an edit. Most cases are Case tables that Load.Runs passes to
 * check_case. Parse failures have a smaller record and a test body of their own, which also
 * confirms that a.ini is left as it was.
 */
#include <gtest/gtest.h>

#include "support/run_brevaki.hpp"

namespace brevaki::testing::load_test {
namespace {

// U+FEFF in UTF-8. As a separate string it is joined with +, which also keeps a following letter
// out of the last escape: "\xBFa = 1" in one literal would read the a as another hex digit. Where
// a case has it twice in a row, the first is the file's mark and the second belongs to the first
// line.
const std::string bom = "\xEF\xBB\xBF";
// Has neither global parameters nor a "[DEFAULT]" line, so loading it takes the path where a
// header is put in front for parsing. A case that writes it back shows that header if it is not
// taken out again.
const Files plain{{"a.ini", "[s]\nk = v\n"}};

// One fixture for the DefaultHeader, TextFacts and Input tables; it holds no state, so whatever a
// case needs has to stand in its Case.
class Load : public ::testing::TestWithParam<Case> {};
TEST_P(Load, Runs) { check_case(GetParam()); }

// Where the text has no global parameters and no "[DEFAULT]" line of its own, one is put in front
// for parsing and taken out again on write-back.
INSTANTIATE_TEST_SUITE_P(DefaultHeader, Load, ::testing::ValuesIn(std::vector<Case>{
    {.name = "empty_file_lists_nothing", .before = {{"a.ini", ""}}, .args = {"--get", "a.ini"}},
    {.name = "missing_file_created", .args = {"--set", "a.ini", "s", "k", "v"},
     .after = Files{{"a.ini", "[s]\nk = v\n"}}},
    {.name = "global_goes_above_first_section", .before = plain,
     .args = {"--set", "a.ini", "", "g", "1"}, .after = Files{{"a.ini", "g = 1\n[s]\nk = v\n"}}},
    {.name = "leading_globals_listed", .before = {{"a.ini", "g = 1\n[s]\nk = v\n"}},
     .args = {"--get", "a.ini"}, .out = "DEFAULT\ns\n"},
    {.name = "leading_global_value", .before = {{"a.ini", "g = 1\n[s]\nk = v\n"}},
     .args = {"--get", "a.ini", "", "g"}, .out = "1\n"},
    {.name = "leading_globals_extended", .before = {{"a.ini", "g = 1\n[s]\nk = v\n"}},
     .args = {"--set", "a.ini", "", "h", "2"},
     .after = Files{{"a.ini", "g = 1\nh = 2\n[s]\nk = v\n"}}},
    {.name = "explicit_default_listed", .before = {{"a.ini", "[DEFAULT]\ng = 1\n[s]\n"}},
     .args = {"--get", "a.ini"}, .out = "DEFAULT\ns\n"},
    {.name = "empty_default_header_kept", .before = {{"a.ini", "[DEFAULT]\n[s]\nk = v\n"}},
     .args = {"--set", "a.ini", "s", "k", "w"},
     .after = Files{{"a.ini", "[DEFAULT]\n[s]\nk = w\n"}}},
    {.name = "bom_before_empty_default_header",
     .before = {{"a.ini", bom + "[DEFAULT]\n[s]\nk = v\n"}},
     .args = {"--set", "a.ini", "s", "k", "w"},
     .after = Files{{"a.ini", bom + "[DEFAULT]\n[s]\nk = w\n"}}},
}), CaseName());

// What the load notes about the text (byte-order mark, line endings, a line feed at the start)
// comes back on write-back.
INSTANTIATE_TEST_SUITE_P(TextFacts, Load, ::testing::ValuesIn(std::vector<Case>{
    {.name = "bom_and_crlf", .before = {{"a.ini", bom + "[s]\r\nk = v\r\n"}},
     .args = {"--set", "a.ini", "s", "k", "w"},
     .after = Files{{"a.ini", bom + "[s]\r\nk = w\r\n"}}},
    {.name = "newline_at_start", .before = {{"a.ini", "\n[s]\nk = v\n"}},
     .args = {"--set", "a.ini", "s", "k", "w"}, .after = Files{{"a.ini", "\n[s]\nk = w\n"}}},
    {.name = "crlf_at_start", .before = {{"a.ini", "\r\n[s]\r\nk = v\r\n"}},
     .args = {"--set", "a.ini", "s", "k", "w"},
     .after = Files{{"a.ini", "\r\n[s]\r\nk = w\r\n"}}},
    // A line feed behind the mark starts the text all the same: the blank line is the file's own,
    // and a run that changes nothing leaves the file alone.
    {.name = "bom_then_newline", .before = {{"a.ini", bom + "\n[s]\nk = v\n"}},
     .args = {"--set", "a.ini", "s", "k", "w"},
     .after = Files{{"a.ini", bom + "\n[s]\nk = w\n"}}, .runs = Runs::twice},
    {.name = "bom_then_blank_lines_unchanged", .before = {{"a.ini", bom + "\n\n# c\n[s]\nk = v\n"}},
     .args = {"--verbose", "--del", "a.ini", "t"},
     .err = "unchanged: '--del' 'a.ini' t\n",
     .after = Files{{"a.ini", bom + "\n\n# c\n[s]\nk = v\n"}}},
    // A U+FEFF that begins a later line is the line's first character wherever the line comes to
    // stand: brought to the front, it gets the mark in front of it.
    {.name = "u_feff_line_brought_to_the_front",
     .before = {{"a.ini", "a = 1\n" + bom + "[s]\nk = v\n"}},
     .args = {"--del", "a.ini", "", "a"}, .after = Files{{"a.ini", bom + bom + "[s]\nk = v\n"}},
     .runs = Runs::twice},
    {.name = "u_feff_line_brought_behind_the_mark",
     .before = {{"a.ini", bom + "a = 1\r\n" + bom + "[s]\r\nk = v\r\n"}},
     .args = {"--del", "a.ini", "", "a"},
     .after = Files{{"a.ini", bom + bom + "[s]\r\nk = v\r\n"}}, .runs = Runs::twice},
    {.name = "u_feff_behind_the_mark_begins_the_first_line",
     .before = {{"a.ini", bom + bom + "[s]\nk = v\n"}}, .args = {"--get", "--format=json", "a.ini"},
     .out = "{\"DEFAULT\":{\"" + bom + "[s]\":\"\",\"k\":\"v\"}}\n"},
    {.name = "bare_name_listed", .before = {{"a.ini", "[s]\nflag\nk = v\n"}},
     .args = {"--get", "a.ini", "s"}, .out = "flag\nk\n"},
    {.name = "bare_name_value_empty", .before = {{"a.ini", "[s]\nflag\nk = v\n"}},
     .args = {"--get", "a.ini", "s", "flag"}, .out = "\n"},
    {.name = "bare_name_kept", .before = {{"a.ini", "[s]\r\nflag\r\nk = v\r\n"}},
     .args = {"--set", "a.ini", "s", "k", "w"},
     .after = Files{{"a.ini", "[s]\r\nflag\r\nk = w\r\n"}}},
    {.name = "nospace_tightens_every_line", .before = {{"a.ini", "[s]\nk = v\nj : 2\n"}},
     .args = {"--ini-options=nospace", "--set", "a.ini", "s", "n", "1"},
     .after = Files{{"a.ini", "[s]\nk=v\nj:2\nn=1\n"}}},
    {.name = "space_widens_every_line", .before = {{"a.ini", "[s]\nk=v\nj:2\n"}},
     .args = {"--ini-options=space", "--set", "a.ini", "s", "n", "1"},
     .after = Files{{"a.ini", "[s]\nk = v\nj : 2\nn = 1\n"}}},
    {.name = "continuation_without_ignoreindent", .before = {{"a.ini", "[s]\nk = a\n  b\n"}},
     .args = {"--get", "a.ini", "s", "k"}, .out = "a\nb\n"},
    {.name = "ignoreindent_value", .before = {{"a.ini", "[s]\n  k = v\n"}},
     .args = {"--ini-options=ignoreindent", "--get", "a.ini", "s", "k"}, .out = "v\n"},
    {.name = "ignoreindent_set", .before = {{"a.ini", "[s]\r\n  k = v\r\n  j = 1\r\n"}},
     .args = {"--ini-options=ignoreindent", "--set", "a.ini", "s", "k", "w"},
     .after = Files{{"a.ini", "[s]\r\n  k = w\r\n  j = 1\r\n"}}},
    {.name = "names_as_written_in_listing", .before = {{"a.ini", "[s]\nName = 1\n"}},
     .args = {"--get", "a.ini", "s"}, .out = "Name\n"},
    {.name = "names_folded_for_lookup", .before = {{"a.ini", "[s]\nName = 1\n"}},
     .args = {"--get", "a.ini", "s", "name"}, .out = "1\n"},
}), CaseName());

// "-" names standard input as the configuration, and an edit of it is printed instead of stored.
// --merge reads its input from there too, so "--merge -" finds it used up and reports it closed.
// UTF-8 errors give the offset, from 0, at which the bad sequence starts: "[s]\n" and "k = " are
// four bytes each, so \xff stands at byte 8, and \xc3\x28 is reported at 4, not at the \x28. In
// the last case a.ini does not exist under --existing, yet the message is about the input, which
// is therefore read first.
INSTANTIATE_TEST_SUITE_P(Input, Load, ::testing::ValuesIn(std::vector<Case>{
    {.name = "get_from_stdin", .args = {"--get", "-", "s", "k"}, .input = "[s]\nk = v\n",
     .out = "v\n"},
    {.name = "set_on_stdin", .args = {"--set", "-", "s", "k", "w"},
     .input = bom + "[s]\r\nk = v\r\n",
     .out = bom + "[s]\r\nk = w\r\n"},
    {.name = "stdin_closed", .args = {"--get", "-", "s", "k"}, .status = 1,
     .err = "stdin is closed\n", .in = Stream::closed},
    {.name = "merge_into_stdin", .args = {"--merge", "-"}, .input = "[s]\nk = v\n", .status = 1,
     .err = "stdin is closed\n"},
    {.name = "merge_stdin_closed", .before = plain, .args = {"--merge", "a.ini"}, .status = 1,
     .err = "stdin is closed\n", .in = Stream::closed},
    {.name = "invalid_utf8_file", .before = {{"a.ini", "[s]\nk = \xff\n"}},
     .args = {"--set", "a.ini", "s", "k", "w"}, .status = 1,
     .err = "a.ini: not valid UTF-8 at byte 8\n"},
    {.name = "invalid_utf8_stdin", .args = {"--get", "-"}, .input = "[s]\n\xc3\x28\n", .status = 1,
     .err = "standard input: not valid UTF-8 at byte 4\n"},
    {.name = "invalid_utf8_merge_input", .before = plain, .args = {"--merge", "a.ini"},
     .input = "[s]\nk = \xed\xa0\x80\n", .status = 1,
     .err = "standard input: not valid UTF-8 at byte 8\n"},
    {.name = "merge_input_before_file", .args = {"--merge", "--existing", "a.ini"},
     .input = "[s]\nk = \xff\n", .status = 1,
     .err = "standard input: not valid UTF-8 at byte 8\n"},
}), CaseName());

// The document words parse failures; every message names the input in front, whichever of the
// load's parses failed: the one alone or the one behind an added "[DEFAULT]" line.
struct ParseFailure {
  // Becomes the end of the test's name through the lambda at the table, so it has to be unique
  // there and made of letters, digits and underscores.
  std::string name;
  std::vector<std::string> args;
  // Content of a.ini before the run and, since no failed load may write, after it as well. Empty
  // where the configuration comes from standard input; the file is created all the same.
  std::string file;
  // Given to the program as standard input; left empty in the cases that read only a.ini.
  std::string input;
  // The complete standard error text, final line feed included, because it is compared as a whole
  // and not searched.
  std::string err;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseFailure. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const ParseFailure& c, std::ostream* os) { *os << c.name; }

class LoadParseFailure : public ::testing::TestWithParam<ParseFailure> {};

// Runs the program once on the case's file and input and checks the four things a refused load
// must keep to: status 1, nothing on standard output, the exact message, and files as they were.
// These are EXPECT checks, so one mismatch does not hide the others.
TEST_P(LoadParseFailure, Reports) {
  const ParseFailure& c = GetParam();
  TempDir dir;
  // Written in every case, also where the arguments name "-", so that the comparison at the end
  // applies to all rows alike.
  write_files(dir.path(), {{"a.ini", c.file}});
  const RunResult result = run_brevaki(dir.path(), c.args, {.input = c.input});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, c.err);
  // Compares the files found in the directory with a set of exactly one, so an additional file
  // left behind fails as much as a changed a.ini does.
  EXPECT_EQ(read_files(dir.path()), (Files{{"a.ini", c.file}}));
}

INSTANTIATE_TEST_SUITE_P(Messages, LoadParseFailure, ::testing::ValuesIn(std::vector<ParseFailure>{
    {.name = "after_section_header", .args = {"--get", "a.ini"}, .file = "[s]\n[]\n",
     .err = "a.ini: line 2: section header without a name: []\n"},
    // An indented line without a delimiter below a header is a bare name, as in the first column.
    {.name = "parameter_without_a_name", .args = {"--get", "a.ini"}, .file = "[s]\n  = 1\n",
     .err = "a.ini: line 2: parameter without a name:   = 1\n"},
    {.name = "after_globals", .args = {"--get", "a.ini"}, .file = "g = 1\n[]\n",
     .err = "a.ini: line 2: section header without a name: []\n"},
    {.name = "after_globals_on_set", .args = {"--set", "a.ini", "s", "k", "v"},
     .file = "g = 1\n[]\n", .err = "a.ini: line 2: section header without a name: []\n"},
    {.name = "merge_input_after_globals", .args = {"--merge", "a.ini"}, .file = "[s]\n",
     .input = "g = 1\n[]\n",
     .err = "standard input: line 2: section header without a name: []\n"},
    {.name = "merge_input_after_header", .args = {"--merge", "a.ini"}, .file = "[s]\n",
     .input = "[t]\n[]\n", .err = "standard input: line 2: section header without a name: []\n"},
    {.name = "config_from_standard_input", .args = {"--get", "-"}, .input = "[t]\n[]\n",
     .err = "standard input: line 2: section header without a name: []\n"},
}), [](const ::testing::TestParamInfo<ParseFailure>& p) { return p.param.name; });

}  // namespace
}  // namespace brevaki::testing::load_test
