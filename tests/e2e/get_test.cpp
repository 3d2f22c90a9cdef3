/*
 * Runs queries end to end and compares standard output, error text and exit status with exact
 * expectations. Most of them are table rows that pair a small constant file with arguments; seven
 * blocks feed them to the one Get suite. Two separate tests go through real shells: one evaluates
 * the sh format and reads the variables back, the other closes the output pipe early. The
 * large-file rows put their lines behind generated text and compute the byte and line numbers of
 * expected messages from that same text, so the generator has to return identical text on each
 * call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_brevaki.hpp"

namespace brevaki::testing::get_test {
namespace {

// A global "g", a section that repeats it and adds "a", and an empty section.
const Files example{{"f.ini", "g = 1\n[s1]\na = 2\ng = 1\n[s2]\n"}};
// An explicit "[DEFAULT]" header with nothing under it.
const Files empty_default{{"f.ini", "[DEFAULT]\n[s]\na = 1\n"}};
// A comment above the first header is no global parameter, so file listings leave DEFAULT out, yet
// asking for the global section still succeeds with an empty listing.
const Files no_globals{{"f.ini", "; only a comment\n[s]\n"}};
// An existing file without any text is a success with no output in all four formats.
const Files empty_file{{"f.ini", ""}};
// "g" overridden, "h" inherited unchanged, "k" the section's own.
const Files overrides{{"f.ini", "g = 1\nh = 1\n[s]\ng = 2\nk = 1\n"}};
// Listings print the name as the file has it, while a lookup ignores letter case and the ini
// format echoes the name as it was typed.
const Files mixed_case{{"f.ini", "[s]\nMixed = 1\n"}};
// A name without "=" reads as an empty value. Only the lines format keeps the difference: it
// prints "flag" alone, where ini prints "flag = " and sh prints flag=''.
const Files bare_name{{"f.ini", "[s]\nflag\nk = v\n"}};
// The value is "x\ny" without the file's indentation. Each format shows the break its own way: a
// real line by default, an indented line in ini, a backslash and n in lines, a quoted line break
// in sh.
const Files two_lines{{"f.ini", "[s]\na = x\n  y\n"}};
// The value holds both a single quote and a dollar sign, so neither plain single quotes nor double
// quotes around it would bring it back unchanged.
const Files hostile{{"f.ini", "[s]\na = it's $HOME\n"}};
// The second section's name makes no shell variable name.
const Files bad_section{{"f.ini", "g = 1\n[ok]\na = 1\n[my-sec]\na = 2\n[z]\nb = 3\n"}};
// The bad name stands between two good ones, so the output shows where a listing stops: ok is
// printed and later is not.
const Files bad_name{{"f.ini", "[s]\nok = 1\nbad.name = 2\nlater = 3\n"}};

// Seven instantiations share this suite, so the block prefix is what tells their tests apart in a
// report.
class Get : public ::testing::TestWithParam<Case> {};
TEST_P(Get, Runs) { check_case(GetParam()); }

// Crosses three kinds of query (file, section, value) with the default, ini, lines and sh formats.
// Section s1 writes g = 1 just as the globals do, so its listings show only a. In sh, a whole-file
// listing prefixes the section, s1_a=2, and leaves globals bare; once a section is named the
// prefix goes, a=2. The nospace option alters ini output alone.
INSTANTIATE_TEST_SUITE_P(WorkedExample, Get, ::testing::ValuesIn(std::vector<Case>{
    {.name = "sections_default", .before = example, .args = {"--get", "f.ini"},
     .out = "DEFAULT\ns1\ns2\n"},
    {.name = "sections_ini", .before = example, .args = {"--get", "--format=ini", "f.ini"},
     .out = "[DEFAULT]\n[s1]\n[s2]\n"},
    {.name = "everything_lines", .before = example, .args = {"--get", "--format=lines", "f.ini"},
     .out = "[ DEFAULT ] g = 1\n[ s1 ] a = 2\n[ s2 ]\n"},
    {.name = "everything_sh", .before = example, .args = {"--get", "--format=sh", "f.ini"},
     .out = "g=1\ns1_a=2\n"},
    {.name = "section_default", .before = example, .args = {"--get", "f.ini", "s1"},
     .out = "a\n"},
    {.name = "section_ini", .before = example, .args = {"--get", "--format=ini", "f.ini", "s1"},
     .out = "[s1]\na = 2\n"},
    {.name = "section_lines", .before = example,
     .args = {"--get", "--format=lines", "f.ini", "s1"}, .out = "[ s1 ] a = 2\n"},
    {.name = "section_sh", .before = example, .args = {"--get", "--format=sh", "f.ini", "s1"},
     .out = "a=2\n"},
    {.name = "value_default", .before = example, .args = {"--get", "f.ini", "s1", "a"},
     .out = "2\n"},
    {.name = "value_ini", .before = example,
     .args = {"--get", "--format=ini", "f.ini", "s1", "a"}, .out = "a = 2\n"},
    {.name = "value_lines", .before = example,
     .args = {"--get", "--format=lines", "f.ini", "s1", "a"}, .out = "[ s1 ] a = 2\n"},
    {.name = "value_sh", .before = example,
     .args = {"--get", "--format=sh", "f.ini", "s1", "a"}, .out = "a=2\n"},
    {.name = "section_ini_nospace", .before = example,
     .args = {"--get", "--format=ini", "--ini-options=sectionspace,nospace", "f.ini", "s1"},
     .out = "[s1]\na=2\n"},
    {.name = "value_ini_nospace", .before = example,
     .args = {"--get", "--format=ini", "--ini-options=nospace", "f.ini", "s1", "a"},
     .out = "a=2\n"},
    {.name = "nospace_alone_changes_nothing", .before = example,
     .args = {"--get", "--ini-options=nospace", "--format=lines", "f.ini", "s1", "a"},
     .out = "[ s1 ] a = 2\n"},
}), CaseName());

// What a listing leaves out is decided by value: g = 2 in s differs from the global 1 and is
// shown, while h, which s only inherits, is not. A query for h in s still answers 1. An empty
// DEFAULT is missing from file listings but can be named without an error, header line included in
// ini.
INSTANTIATE_TEST_SUITE_P(Defaults, Get, ::testing::ValuesIn(std::vector<Case>{
    {.name = "repeated_globals_list_as_empty_default", .before = example,
     .args = {"--get", "f.ini", "s2"}},
    {.name = "repeated_globals_list_as_empty_ini", .before = example,
     .args = {"--get", "--format=ini", "f.ini", "s2"}, .out = "[s2]\n"},
    {.name = "repeated_globals_list_as_empty_lines", .before = example,
     .args = {"--get", "--format=lines", "f.ini", "s2"}, .out = "[ s2 ]\n"},
    {.name = "repeated_globals_list_as_empty_sh", .before = example,
     .args = {"--get", "--format=sh", "f.ini", "s2"}},
    {.name = "override_listed_inherited_stripped", .before = overrides,
     .args = {"--get", "--format=ini", "f.ini", "s"}, .out = "[s]\ng = 2\nk = 1\n"},
    {.name = "override_listed_everywhere_lines", .before = overrides,
     .args = {"--get", "--format=lines", "f.ini"},
     .out = "[ DEFAULT ] g = 1\n[ DEFAULT ] h = 1\n[ s ] g = 2\n[ s ] k = 1\n"},
    {.name = "inherited_value_readable", .before = overrides,
     .args = {"--get", "f.ini", "s", "h"}, .out = "1\n"},
    {.name = "default_strips_nothing", .before = example, .args = {"--get", "f.ini", "DEFAULT"},
     .out = "g\n"},
    {.name = "empty_word_is_default", .before = example,
     .args = {"--get", "--format=lines", "f.ini", ""}, .out = "[ DEFAULT ] g = 1\n"},
    {.name = "default_sh_unprefixed", .before = example,
     .args = {"--get", "--format=sh", "f.ini", "DEFAULT"}, .out = "g=1\n"},
    {.name = "empty_default_unnamed_default", .before = empty_default, .args = {"--get", "f.ini"},
     .out = "s\n"},
    {.name = "empty_default_unnamed_ini", .before = empty_default,
     .args = {"--get", "--format=ini", "f.ini"}, .out = "[s]\n"},
    {.name = "empty_default_unnamed_lines", .before = empty_default,
     .args = {"--get", "--format=lines", "f.ini"}, .out = "[ s ] a = 1\n"},
    {.name = "empty_default_unnamed_sh", .before = empty_default,
     .args = {"--get", "--format=sh", "f.ini"}, .out = "s_a=1\n"},
    {.name = "empty_default_listed_default", .before = empty_default,
     .args = {"--get", "f.ini", "DEFAULT"}},
    {.name = "empty_default_listed_ini", .before = empty_default,
     .args = {"--get", "--format=ini", "f.ini", "DEFAULT"}, .out = "[DEFAULT]\n"},
    {.name = "empty_default_listed_lines", .before = empty_default,
     .args = {"--get", "--format=lines", "f.ini", "DEFAULT"}, .out = "[ DEFAULT ]\n"},
    {.name = "empty_default_listed_sh", .before = empty_default,
     .args = {"--get", "--format=sh", "f.ini", "DEFAULT"}},
    {.name = "implicit_default_listed_ini", .before = no_globals,
     .args = {"--get", "--format=ini", "f.ini", ""}, .out = "[DEFAULT]\n"},
    {.name = "no_globals_unnamed_default", .before = no_globals, .args = {"--get", "f.ini"},
     .out = "s\n"},
    {.name = "no_globals_unnamed_lines", .before = no_globals,
     .args = {"--get", "--format=lines", "f.ini"}, .out = "[ s ]\n"},
    {.name = "empty_file_default", .before = empty_file, .args = {"--get", "f.ini"}},
    {.name = "empty_file_ini", .before = empty_file, .args = {"--get", "--format=ini", "f.ini"}},
    {.name = "empty_file_lines", .before = empty_file,
     .args = {"--get", "--format=lines", "f.ini"}},
    {.name = "empty_file_sh", .before = empty_file, .args = {"--get", "--format=sh", "f.ini"}},
}), CaseName());

// The last operation settles letter case for the whole run. Listing s alone prints "Mixed", but
// the same listing followed by a value query prints "mixed". The quoting row shows the sh form of
// a single quote: it's becomes 'it'\''s'.
INSTANTIATE_TEST_SUITE_P(Values, Get, ::testing::ValuesIn(std::vector<Case>{
    {.name = "listing_keeps_letter_case", .before = mixed_case, .args = {"--get", "f.ini", "s"},
     .out = "Mixed\n"},
    {.name = "value_ignores_letter_case", .before = mixed_case,
     .args = {"--get", "f.ini", "s", "mixed"}, .out = "1\n"},
    {.name = "value_named_as_typed", .before = mixed_case,
     .args = {"--get", "--format=ini", "f.ini", "s", "MIXED"}, .out = "MIXED = 1\n"},
    {.name = "last_operation_decides_letter_case", .before = mixed_case,
     .args = {"--get", "f.ini", "s", "--get", "f.ini", "s", "MIXED"}, .out = "mixed\n1\n"},
    {.name = "bare_name_default", .before = bare_name, .args = {"--get", "f.ini", "s"},
     .out = "flag\nk\n"},
    {.name = "bare_name_value_default", .before = bare_name,
     .args = {"--get", "f.ini", "s", "flag"}, .out = "\n"},
    {.name = "bare_name_ini", .before = bare_name, .args = {"--get", "--format=ini", "f.ini", "s"},
     .out = "[s]\nflag = \nk = v\n"},
    {.name = "bare_name_ini_nospace", .before = bare_name,
     .args = {"--get", "--format=ini", "--ini-options=nospace", "f.ini", "s"},
     .out = "[s]\nflag=\nk=v\n"},
    {.name = "bare_name_lines", .before = bare_name,
     .args = {"--get", "--format=lines", "f.ini", "s"}, .out = "[ s ] flag\n[ s ] k = v\n"},
    {.name = "bare_name_sh", .before = bare_name, .args = {"--get", "--format=sh", "f.ini", "s"},
     .out = "flag=''\nk=v\n"},
    {.name = "two_lines_default", .before = two_lines, .args = {"--get", "f.ini", "s", "a"},
     .out = "x\ny\n"},
    {.name = "two_lines_ini", .before = two_lines, .args = {"--get", "--format=ini", "f.ini", "s"},
     .out = "[s]\na = x\n y\n"},
    {.name = "two_lines_lines", .before = two_lines,
     .args = {"--get", "--format=lines", "f.ini", "s"}, .out = "[ s ] a = x\\ny\n"},
    {.name = "two_lines_sh", .before = two_lines, .args = {"--get", "--format=sh", "f.ini", "s"},
     .out = "a='x\ny'\n"},
    {.name = "quoted_for_the_shell", .before = hostile,
     .args = {"--get", "--format=sh", "f.ini", "s", "a"}, .out = "a='it'\\''s $HOME'\n"},
}), CaseName());

// Asking ini for a missing section prints "[x]" before the lookup fails, so this row expects
// output as well as an error; a value query prints no header and has none. Section names, unlike
// parameter names, must match in letter case, so S1 does not find s1. Messages repeat the typed
// name untouched, which is why " A b" leaves two spaces after the colon.
INSTANTIATE_TEST_SUITE_P(Failures, Get, ::testing::ValuesIn(std::vector<Case>{
    {.name = "missing_section_default", .before = example, .args = {"--get", "f.ini", "x"},
     .status = 1, .err = "Section not found: x\n"},
    {.name = "missing_section_ini_after_header", .before = example,
     .args = {"--get", "--format=ini", "f.ini", "x"}, .status = 1, .out = "[x]\n",
     .err = "Section not found: x\n"},
    {.name = "missing_section_lines", .before = example,
     .args = {"--get", "--format=lines", "f.ini", "x"}, .status = 1,
     .err = "Section not found: x\n"},
    {.name = "missing_section_sh", .before = example,
     .args = {"--get", "--format=sh", "f.ini", "x"}, .status = 1,
     .err = "Section not found: x\n"},
    {.name = "value_of_missing_section_default", .before = example,
     .args = {"--get", "f.ini", "x", "a"}, .status = 1, .err = "Section not found: x\n"},
    {.name = "value_of_missing_section_ini", .before = example,
     .args = {"--get", "--format=ini", "f.ini", "x", "a"}, .status = 1,
     .err = "Section not found: x\n"},
    {.name = "value_of_missing_section_lines", .before = example,
     .args = {"--get", "--format=lines", "f.ini", "x", "a"}, .status = 1,
     .err = "Section not found: x\n"},
    {.name = "value_of_missing_section_sh", .before = example,
     .args = {"--get", "--format=sh", "f.ini", "x", "a"}, .status = 1,
     .err = "Section not found: x\n"},
    {.name = "section_names_differ_in_case", .before = example, .args = {"--get", "f.ini", "S1"},
     .status = 1, .err = "Section not found: S1\n"},
    {.name = "missing_parameter_default", .before = example,
     .args = {"--get", "f.ini", "s1", "Zz"}, .status = 1, .err = "Parameter not found: Zz\n"},
    {.name = "missing_parameter_ini", .before = example,
     .args = {"--get", "--format=ini", "f.ini", "s1", "Zz"}, .status = 1,
     .err = "Parameter not found: Zz\n"},
    {.name = "missing_parameter_lines", .before = example,
     .args = {"--get", "--format=lines", "f.ini", "s1", "Zz"}, .status = 1,
     .err = "Parameter not found: Zz\n"},
    {.name = "missing_parameter_sh", .before = example,
     .args = {"--get", "--format=sh", "f.ini", "s1", "Zz"}, .status = 1,
     .err = "Parameter not found: Zz\n"},
    {.name = "missing_global_parameter", .before = empty_default,
     .args = {"--get", "f.ini", "", "a"}, .status = 1, .err = "Parameter not found: a\n"},
    {.name = "missing_parameter_named_as_typed", .before = example,
     .args = {"--get", "f.ini", "s1", " A b"}, .status = 1, .err = "Parameter not found:  A b\n"},
}), CaseName());

// Operations run in order, and what they print stays when a later one fails. The failing one also
// ends the run: in the missing-section row the third query would print another 2, but the expected
// output holds only the first. A --format given once applies to each operation.
INSTANTIATE_TEST_SUITE_P(SeveralOperations, Get, ::testing::ValuesIn(std::vector<Case>{
    {.name = "printed_one_after_the_other", .before = example,
     .args = {"--get", "f.ini", "s1", "a", "--get", "f.ini", "s2", "g",
              "--get", "f.ini", "s1", "g"},
     .out = "2\n1\n1\n"},
    {.name = "listings_one_after_the_other_ini", .before = example,
     .args = {"--format=ini", "--get", "f.ini", "s1", "--get", "f.ini"},
     .out = "[s1]\na = 2\n[DEFAULT]\n[s1]\n[s2]\n"},
    {.name = "earlier_output_stays_on_missing_section", .before = example,
     .args = {"--get", "f.ini", "s1", "a", "--get", "f.ini", "x", "a", "--get", "f.ini", "s1", "a"},
     .status = 1, .out = "2\n", .err = "Section not found: x\n"},
    {.name = "earlier_output_stays_on_missing_parameter", .before = example,
     .args = {"--format=lines", "--get", "f.ini", "--get", "f.ini", "s1", "b"}, .status = 1,
     .out = "[ DEFAULT ] g = 1\n[ s1 ] a = 2\n[ s2 ]\n", .err = "Parameter not found: b\n"},
    {.name = "earlier_output_and_header_stay_ini", .before = example,
     .args = {"--format=ini", "--get", "f.ini", "s1", "--get", "f.ini", "x"}, .status = 1,
     .out = "[s1]\na = 2\n[x]\n", .err = "Section not found: x\n"},
}), CaseName());

// The check is made on the complete variable name, prefix included. Section my-sec fails in a file
// listing as "my-sec_a", but passes when named, because the variable is then just a. Lines before
// the bad name remain in the output and nothing follows it. The lines format has no such limit.
INSTANTIATE_TEST_SUITE_P(ShellIdentifiers, Get, ::testing::ValuesIn(std::vector<Case>{
    {.name = "invalid_section_ends_listing", .before = bad_section,
     .args = {"--get", "--format=sh", "f.ini"}, .status = 1, .out = "g=1\nok_a=1\n",
     .err = "Invalid sh identifier \"my-sec_a\"\n"},
    {.name = "named_section_needs_no_valid_name", .before = bad_section,
     .args = {"--get", "--format=sh", "f.ini", "my-sec"}, .out = "a=2\n"},
    {.name = "invalid_name_ends_listing", .before = bad_name,
     .args = {"--get", "--format=sh", "f.ini", "s"}, .status = 1, .out = "ok=1\n",
     .err = "Invalid sh identifier \"bad.name\"\n"},
    {.name = "invalid_name_keeps_earlier_operations", .before = bad_name,
     .args = {"--get", "--format=sh", "f.ini", "s", "ok", "--get", "f.ini", "s",
              "bad.name", "--get", "f.ini", "s", "later"},
     .status = 1, .out = "ok=1\n", .err = "Invalid sh identifier \"bad.name\"\n"},
    {.name = "leading_digit", .before = {{"f.ini", "[s]\n1x = 1\n"}},
     .args = {"--get", "--format=sh", "f.ini", "s"}, .status = 1,
     .err = "Invalid sh identifier \"1x\"\n"},
    {.name = "non_ascii_name", .before = {{"f.ini", "[s]\nx\xc3\xa9 = 1\n"}},
     .args = {"--get", "--format=sh", "f.ini", "s"}, .status = 1,
     .err = "Invalid sh identifier \"x\xc3\xa9\"\n"},
    {.name = "lines_accepts_any_name", .before = bad_section,
     .args = {"--get", "--format=lines", "f.ini", "my-sec"}, .out = "[ my-sec ] a = 2\n"},
}), CaseName());

// One word for a shell command line.
std::string quoted(const std::string& word) {
  // Inside single quotes a shell expands nothing, so the quote character itself is the only one
  // that needs care. An empty word still becomes '', which the shell keeps as an argument.
  std::string out = "'";
  // A quote cannot be escaped within single quotes. The text is closed, an escaped quote added and
  // the quotes opened again: it's becomes 'it'\''s'. Both branches build a std::string so that the
  // conditional has one type.
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Values that a careless quoting would expand, split, glob or run; each must come back exactly.
struct Hostile {
  // Has to equal the parameter name in `line` and be a valid shell variable name, because the
  // script reads the value back as "$name".
  std::string name;
  std::string line;   // as written in the file
  std::string value;  // as the shell must read it back
};

// The entries with touch would create a file named pwned if the shell ran them, and the test looks
// for that file at the end. In "nl" the expected value drops the indentation of the continuation
// lines. "empty" and "bare" must both come back as an empty string.
const std::vector<Hostile> hostile_values{
    {"q1", "q1 = it's", "it's"},
    {"q2", "q2 = \"double\" ''", "\"double\" ''"},
    {"dollar", "dollar = $HOME ${HOME} $1 $$", "$HOME ${HOME} $1 $$"},
    {"backquote", "backquote = `touch pwned`", "`touch pwned`"},
    {"subst", "subst = $(touch pwned)", "$(touch pwned)"},
    {"nl", "nl = first\n  second\n  'third", "first\nsecond\n'third"},
    {"backslash", "backslash = a\\b\\n\\", "a\\b\\n\\"},
    {"glob", "glob = * /* ?", "* /* ?"},
    {"tilde", "tilde = ~/x", "~/x"},
    {"ops", "ops = a&b|c>d<e", "a&b|c>d<e"},
    {"utf8", "utf8 = \xc3\xa9t\xc3\xa9 \xe2\x82\xac", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac"},
    {"empty", "empty =", ""},
    {"bare", "bare", ""},
    {"plain", "plain = word_09", "word_09"},
};

// The "sh" output, evaluated by real shells, assigns exactly the values and runs nothing.
TEST(GetSh, EvaluatesBackToTheValuesInDashAndBash) {
  // All values go into one section, which the command names, so the variables carry no section
  // prefix.
  std::string file = "[s]\n";
  // The shell's printf repeats its format for each argument, ending each value with a NUL byte. A
  // newline could not separate the values, since one of them contains newlines.
  std::string print_all = "printf '%s\\0'";
  std::string expected;
  for (const Hostile& h : hostile_values) {
    file += h.line + "\n";
    // The double quotes keep the shell from splitting or globbing the value while printing it, so
    // a mismatch points to the assignment and not to this line.
    print_all += " \"$" + h.name + "\"";
    // The NUL is built by count because the literal "\0" would be taken as an empty C string and
    // append nothing.
    expected += h.value + std::string(1, '\0');
  }
  // The two shells parse separately, so quoting that relied on a bash extension would show up
  // under dash.
  for (const std::string shell : {"/usr/bin/dash", "/bin/bash"}) {
    SCOPED_TRACE(shell);
    // A new directory for each shell keeps a pwned file left by the first from being blamed on the
    // second.
    TempDir dir;
    write_file(dir / "f.ini", file);
    // The double quotes around the command substitution hand its text to eval in one piece;
    // without them, line breaks and runs of spaces inside values would be lost to word splitting.
    // Exit code 3 sets a failed eval apart from a wrong value.
    const std::string script = "eval \"$(" + quoted(BREVAKI_BINARY) +
                               " --get --format=sh f.ini s)\" || exit 3\n" + print_all + "\n";
    const RunResult result = run_brevaki(dir.path(), {"-c", script}, {.program = shell});
    EXPECT_EQ(result.status, 0);
    // Text that escaped its quotes and was tried as a command would usually leave a message here.
    EXPECT_EQ(result.err, "");
    // std::string compares by length, so the NUL bytes between the values take part in the
    // comparison.
    EXPECT_EQ(result.out, expected);
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  }
}

// A query of a regular file reads it a block at a time and keeps only the sections it reads; where
// the text needs the whole load (a "[DEFAULT]" header, bytes that are not UTF-8, a line that does
// not parse), that load answers. Every case puts what matters behind more text than one block
// holds, so that the stream has handed out many lines before it meets it.
std::string padding() {
  // The text opens with a global, g = 1, which the inherited_value row reads from far behind. When
  // a row puts "[s]" in front of the padding, that same line belongs to s instead.
  std::string text = "g = 1\n[pad]\n";
  // Stops at the first length of 300 * 1024 = 307200 bytes or more, always after a complete line,
  // so callers can append a header directly. The counter makes each key different.
  for (int k = 0; text.size() < 300 * 1024; ++k) {
    text += "key" + std::to_string(k) + " = a value that fills the first blocks\n";
  }
  return text;
}
std::size_t padding_lines() {
  // Generates the text again instead of sharing it. The count fits the rows only because padding()
  // depends on nothing that changes between calls.
  const std::string text = padding();
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Positions in the messages are offsets from the padding. The bad byte follows "[s]\nk = ", 4 + 4
// = 8 bytes, so its zero-based offset is size + 8. "[u" is the third appended line, hence
// padding_lines() + 3, and " = 1" the fourth, hence + 4. Changing the text appended in such a row
// means changing its number. No name generator is passed here, so these tests appear under their
// index and not under .name.
INSTANTIATE_TEST_SUITE_P(
    LargeFile, Get,
    ::testing::ValuesIn(std::vector<Case>{
        {.name = "value_near_the_end",
         .before = {{"f.ini", padding() + "[s]\nk = 2\n[t]\nk = 3\n"}},
         .args = {"--get", "f.ini", "s", "k"},
         .out = "2\n"},
        {.name = "inherited_value",
         .before = {{"f.ini", padding() + "[s]\nk = 2\n"}},
         .args = {"--get", "f.ini", "s", "g"},
         .out = "1\n"},
        {.name = "default_header_late",
         .before = {{"f.ini", padding() + "[s]\nk = 2\n[DEFAULT]\nlate = 9\n"}},
         .args = {"--get", "f.ini", "s", "late"},
         .out = "9\n"},
        {.name = "section_listed",
         .before = {{"f.ini", padding() + "[s]\nk = 2\nn = 3\n[t]\n"}},
         .args = {"--get", "--format=ini", "f.ini", "s"},
         .out = "[s]\nk = 2\nn = 3\n"},
        {.name = "sections_named",
         .before = {{"f.ini", padding() + "[s]\nk = 2\n[t]\n[s]\nn = 3\n"}},
         .args = {"--get", "f.ini"},
         .out = "DEFAULT\npad\ns\nt\n"},
        {.name = "repeated_section",
         .before = {{"f.ini", "[s]\nk = 1\n" + padding() + "[s]\nn = 2\n"}},
         .args = {"--get", "--format=lines", "f.ini", "s"},
         .out = "[ s ] k = 1\n[ s ] g = 1\n[ s ] n = 2\n"},
        {.name = "windows_line_ends",
         .before = {{"f.ini", padding() + "[s]\r\nk = 2\r\n"}},
         .args = {"--get", "f.ini", "s", "k"},
         .out = "2\n"},
        {.name = "line_longer_than_a_block",
         .before = {{"f.ini", padding() + "[s]\nk = " + std::string(200 * 1024, 'v') + "\n"}},
         .args = {"--get", "f.ini", "s", "k"},
         .out = std::string(200 * 1024, 'v') + "\n"},
        {.name = "several_sections",
         .before = {{"f.ini", padding() + "[s]\nk = 2\n[t]\nk = 3\n"}},
         .args = {"--get", "f.ini", "t", "k", "--get", "f.ini", "s", "k"},
         .out = "3\n2\n"},
        {.name = "not_utf8_late",
         .before = {{"f.ini", padding() + "[s]\nk = \xFF\n"}},
         .args = {"--get", "f.ini", "s", "k"},
         .status = 1,
         .err = "f.ini: not valid UTF-8 at byte " + std::to_string(padding().size() + 8) + "\n"},
        {.name = "parse_error_late",
         .before = {{"f.ini", padding() + "[s]\nk = 2\n[u\n"}},
         .args = {"--get", "f.ini", "s", "k"},
         .status = 1,
         .err = "f.ini: line " + std::to_string(padding_lines() + 3) +
                ": section header without \"]\": [u\n"},
        // Sections that no operation names are passed over whole, their headers too, and still
        // checked.
        {.name = "parse_error_in_a_section_not_asked_for",
         .before = {{"f.ini", padding() + "[s]\nk = 2\n[u]\n = 1\n[s]\nm = 3\n"}},
         .args = {"--get", "f.ini", "s", "m"},
         .status = 1,
         .err = "f.ini: line " + std::to_string(padding_lines() + 4) +
                ": parameter without a name:  = 1\n"},
        {.name = "section_repeated_after_others",
         .before = {{"f.ini", padding() + "[s]\nk = 2\n[u]\nk = 1\n[s]\nm = 3\n"}},
         .args = {"--format=lines", "--get", "f.ini", "s"},
         .out = "[ s ] k = 2\n[ s ] m = 3\n"},
        {.name = "missing_section",
         .before = {{"f.ini", padding() + "[s]\nk = 2\n"}},
         .args = {"--get", "f.ini", "x", "k"},
         .status = 1,
         .err = "Section not found: x\n"},
    }));

// A reader that goes away early is no failure: status 0 and not a word on standard error.
TEST(GetPipe, ReaderClosingEarlyEndsQuietlyWithStatus0) {
  TempDir dir;
  std::string big;
  // 2000 sections of 20 parameters give 40000 output lines of at least 33 bytes, over 1.3 million
  // bytes. That is far more than a pipe holds by default on Linux, so the program is still writing
  // when its reader leaves.
  for (int s = 0; s < 2000; ++s) {
    big += "[section" + std::to_string(s) + "]\n";
    for (int p = 0; p < 20; ++p) big += "param" + std::to_string(p) + " = some value\n";
  }
  write_file(dir / "big.ini", big);
  // head succeeds, and without pipefail its status 0 would hide whatever the program returned. The
  // program's error text goes to a file and is printed after the status, so the check of standard
  // output covers it too.
  const std::string script = "set -o pipefail\n" + quoted(BREVAKI_BINARY) +
                             " --get --format=lines big.ini 2>err.txt | head -1\n" +
                             "status=$?\nprintf 'status %s\\n' \"$status\"\ncat err.txt\n";
  // Bash is run here because the script sets pipefail.
  const RunResult result = run_brevaki(dir.path(), {"-c", script}, {.program = "/bin/bash"});
  // The first line comes from head and the second from the program's status; any error text from
  // err.txt would follow and break the match.
  EXPECT_EQ(result.out, "[ section0 ] param0 = some value\nstatus 0\n");
  // Covers messages from bash itself, as the program's own were redirected.
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace brevaki::testing::get_test
