/*
 * Checks the brevaki command line from its arguments through to its messages and resulting files.
 * Each scenario is a row of data: starting files, arguments, optional input and the state of
 * stdout on one side, and the expected status, output text and files on the other. Two tables feed
 * the same parameterized test, which hands each row to check_case. The first table covers help,
 * version and refused command lines, and the second covers runs that reach the ini file, including
 * a few that fail there. Both share one sample file, and the first builds many of its expected
 * messages from the shared help text.
 */
#include <gtest/gtest.h>

#include "support/run_brevaki.hpp"

namespace brevaki::testing::cli_test {
namespace {

// Expected help text, kept as one constant because it appears in two roles: alone as the whole
// output of --help, and appended to an error line for many refused command lines. It starts
// directly with "A utility" and ends with a newline, so an error line must bring its own newline
// before it is joined on. Being a std::string rather than a bare literal is what lets the tables
// write "message" + usage. A change to the program's help wording has to be repeated here, spacing
// included. The raw literal ends at the first closing parenthesis followed by a double quote, so
// the text can't contain that pair.
const std::string usage = R"(A utility for manipulating ini files

Usage: brevaki --set [OPTION]...   config_file section   [param] [value]
  or:  brevaki --get [OPTION]...   config_file [section] [param]
  or:  brevaki --del [OPTION]...   config_file section   [param] [list value]
  or:  brevaki --merge [OPTION]... config_file [section]

SECTION can be empty ("") or "DEFAULT" in which case,
params not in a section, i.e. global parameters are operated on.
If 'DEFAULT' is used with --set, an explicit [DEFAULT] section is added.

Multiple --set|--del|--get operations for a config_file can be specified.

Options:

  --all              Act on every line of a parameter that occurs more than
                       once: --get lists every value, --set leaves one
                       line, --set --list and --del --list treat each line
                       as one item, --merge gives a repeated key exactly
                       the input's lines
  --backup[=CONTROL] When writing the file, keep the old one as FILE~
                       ('simple'), as FILE.~N~ ('numbered'), as FILE has
                       them ('existing', the default) or not ('none');
                       VERSION_CONTROL and SIMPLE_BACKUP_SUFFIX as for cp
  --check            Do everything but write: report, and with --diff show,
                       what the run would change
  --diff             Write a unified diff of the changes to stdout
  --existing[=WHAT]  For --set, --del and --merge, fail if item is missing,
                       where WHAT is 'file', 'section', or 'param',
                       or if WHAT not specified; all specified items.
  --format=FMT       For --get, select the output FMT.
                       Formats are 'sh','ini','lines','json'
  --ini-options=OPT  Set options for handling ini files.  Options are:
                       'nospace': use format name=value not name = value
                       'nospaceedit': use name=value in the lines an
                         edit writes, leaving the others as they are
                       'space': ensure name = value format
                       'sectionspace': ensure one blank line between sections
                       'ignoreindent': ignore leading whitespace
                       'uncomment': add a missing param in place of its
                         first commented-out assignment ('#param = v')
  --inplace          Lock and write files in place.
                       This is not atomic but has less restrictions
                       than the default replacement method.
  --list             For --set and --del, update a list (set) of values.
                       Items compare without surrounding whitespace;
                       adding one that holds the delimiter fails.
  --list-sep=STR     Delimit list values with "STR" instead of " ,".
                       An empty STR means any whitespace is a delimiter.
  --output=FILE      Write output to FILE instead. '-' means stdout
  --verbose          Indicate on stderr if changes were made
  --help             Write this help to stdout
  --version          Write version to stdout
)";

// Starting file shared by rows in both tables: one section with one parameter, two lines in all.
// The expected results are worked out from exactly this text, so changing it means redoing them.
// Setting k to x gives "[s]\nk = x\n", and the diff header for that edit is "@@ -1,2 +1,2 @@"
// because both versions have two lines. Deleting k leaves "[s]" in place, and adding j = 1 to a
// new section t then puts a blank line before "[t]". Rows without .before don't use this file, as
// in del_creates_nothing, where --del names a file the row doesn't supply.
const Files plain{{"a.ini", "[s]\nk = v\n"}};

// Every misuse ends before a file is opened: the files stay exactly as they were.
class CommandLine : public ::testing::TestWithParam<Case> {};
// One body serves both tables, so a new scenario needs only a new row. GoogleTest runs it once per
// row, with a fresh fixture each time, and prefixes the test names with Messages/ or Runs/, which
// allows one table to be filtered on its own. The suffix comes from CaseName(); GoogleTest needs
// it to be unique within a table and made only of letters, digits and underscores. The fixture
// holds no state of its own, so everything a row depends on must be in its Case.
TEST_P(CommandLine, Runs) { check_case(GetParam()); }

// Rows use designated initializers, so fields must keep the order in which Case declares them;
// omitted ones take their defaults. Whether usage follows a message is part of the expectation: an
// unknown --format value brings it, a bracket in a section name does not. Some rows pin finer
// rules. "space,bogus,x" reports only bogus, the first unknown item. "--vers" selects --version,
// while "--ver" also fits --verbose and is refused. An unknown word before --get is reported along
// with the missing operation. "argument 5" counts from 1 after the program name: --set, a.ini, s,
// k, then the invalid byte.
INSTANTIATE_TEST_SUITE_P(Messages, CommandLine, ::testing::ValuesIn(std::vector<Case>{
    {.name = "help", .args = {"--help"}, .out = usage},
    {.name = "help_with_stdout_closed", .args = {"--help"}, .err = usage,
     .stdout_state = Stream::closed},
    {.name = "help_after_unknown_word", .args = {"--help", "word"}, .out = usage,
     .err = "Unknown operation: word\n"},
    {.name = "help_with_operation", .before = plain, .args = {"--set", "a.ini", "s", "--help"},
     .out = usage},
    // Every option word is parsed before any option is applied: a word the parser rejects fails
    // the run wherever --help or --version stands.
    {.name = "help_then_unknown_option", .args = {"--help", "--bogus"}, .status = 1,
     .err = "brevaki: unrecognized option '--bogus'\n" + usage},
    {.name = "version_then_unknown_option", .args = {"--version", "--bogus"}, .status = 1,
     .err = "brevaki: unrecognized option '--bogus'\n" + usage},
    {.name = "help_then_ambiguous_prefix", .args = {"--help", "--ver"}, .status = 1,
     .err = "brevaki: option '--ver' is ambiguous; possibilities: '--verbose' '--version'\n" +
            usage},
    {.name = "version_then_missing_value", .args = {"--version", "--list-sep"}, .status = 1,
     .err = "brevaki: option '--list-sep' requires an argument\n" + usage},
    {.name = "help_then_value_for_flag", .before = plain,
     .args = {"--get", "a.ini", "--help", "--inplace=yes"}, .status = 1,
     .err = "brevaki: option '--inplace' doesn't allow an argument\n" + usage},
    // Values the parser accepts are checked as the options are applied, in command-line order.
    {.name = "help_then_bad_format", .args = {"--help", "--format=xml"}, .out = usage},
    {.name = "version_then_bad_existing", .args = {"--version", "--existing=x"},
     .out = "brevaki 0.9.6\n"},
    {.name = "help_then_bad_ini_options", .args = {"--help", "--ini-options=bad"}, .out = usage},
    {.name = "bad_format_then_help", .args = {"--format=xml", "--help"}, .status = 1,
     .err = "--format not recognized: xml\n" + usage},
    {.name = "version", .args = {"--version"}, .out = "brevaki 0.9.6\n"},
    {.name = "version_prefix", .args = {"--vers"}, .out = "brevaki 0.9.6\n"},
    {.name = "unknown_operation", .args = {"word"}, .status = 1,
     .err = "Unknown operation: word\nOne of --set|--del|--get|--merge must be specified\n" +
            usage},
    {.name = "single_dash_word_first", .args = {"-x", "--get", "a.ini"}, .status = 1,
     .err = "Unknown operation: -x\nOne of --set|--del|--get|--merge must be specified\n" +
            usage},
    {.name = "no_operation", .args = {}, .status = 1,
     .err = "One of --set|--del|--get|--merge must be specified\n" + usage},
    {.name = "unknown_option", .args = {"--get", "a.ini", "--bogus"}, .status = 1,
     .err = "brevaki: unrecognized option '--bogus'\n" + usage},
    {.name = "ambiguous_prefix", .args = {"--get", "a.ini", "--ver"}, .status = 1,
     .err = "brevaki: option '--ver' is ambiguous; possibilities: '--verbose' '--version'\n" +
            usage},
    {.name = "missing_option_value", .args = {"--get", "a.ini", "--format"}, .status = 1,
     .err = "brevaki: option '--format' requires an argument\n" + usage},
    {.name = "value_for_flag", .args = {"--get", "a.ini", "--verbose=1"}, .status = 1,
     .err = "brevaki: option '--verbose' doesn't allow an argument\n" + usage},
    {.name = "bad_format", .args = {"--get", "a.ini", "--format=yaml"}, .status = 1,
     .err = "--format not recognized: yaml\n" + usage},
    {.name = "bad_ini_option", .args = {"--get", "a.ini", "--ini-options=space,bogus,x"},
     .status = 1, .err = "--ini-options not recognized: bogus\n" + usage},
    {.name = "space_and_nospace", .args = {"--get", "a.ini", "--ini-options=nospace,space"},
     .status = 1, .err = "--ini-options=space,nospace are mutually exclusive\n"},
    {.name = "space_and_nospaceedit",
     .args = {"--get", "a.ini", "--ini-options=nospaceedit,space"}, .status = 1,
     .err = "--ini-options=space,nospaceedit are mutually exclusive\n"},
    {.name = "bad_existing", .args = {"--set", "a.ini", "s", "--existing=all"}, .status = 1,
     .err = "--existing item not recognized: all\n" + usage},
    {.name = "get_then_set", .args = {"--get", "a.ini", "--set", "a.ini", "s"}, .status = 1,
     .err = "--get|--merge modes can't be mixedwith --set|--del\n" + usage},
    {.name = "set_then_merge", .args = {"--set", "a.ini", "s", "--merge", "a.ini"}, .status = 1,
     .err = "--get|--merge modes can't be mixedwith --set|--del\n" + usage},
    {.name = "merge_twice", .args = {"--merge", "a.ini", "--merge", "a.ini"}, .status = 1,
     .err = "--merge mode can't be repeated\n" + usage},
    {.name = "two_files", .args = {"--set", "a.ini", "s", "--del", "b.ini", "s"}, .status = 1,
     .err = "Can't operate on multiple files\n" + usage},
    {.name = "operation_word_alone", .args = {"--get"}, .status = 1, .err = usage},
    {.name = "set_without_section", .args = {"--set", "a.ini"}, .status = 1, .err = usage},
    {.name = "del_without_section", .args = {"--del", "a.ini"}, .status = 1, .err = usage},
    {.name = "merge_with_param", .args = {"--merge", "a.ini", "s", "k"}, .status = 1,
     .err = usage},
    {.name = "value_with_get", .args = {"--get", "a.ini", "s", "k", "v"}, .status = 1,
     .err = "A value should not be specified with --get\n" + usage},
    {.name = "value_with_del", .args = {"--del", "a.ini", "s", "k", "v"}, .status = 1,
     .err = "A value should not be specified with --del\n" + usage},
    {.name = "empty_then_DEFAULT", .args = {"--set", "a.ini", "", "k", "--set", "a.ini", "DEFAULT"},
     .status = 1, .err = "Conflicting DEFAULT section specifications\n"},
    {.name = "DEFAULT_then_empty", .args = {"--del", "a.ini", "DEFAULT", "--del", "a.ini", ""},
     .status = 1, .err = "Conflicting DEFAULT section specifications\n"},
    {.name = "merge_sh", .args = {"--merge", "a.ini", "--format=sh"}, .status = 1,
     .err = "sh format input is not supported at present\n"},
    {.name = "bracket_in_section", .args = {"--set", "a.ini", "s]x", "k"}, .status = 1,
     .err = "section names should not contain '[' or ']': s]x\n"},
    {.name = "bracket_starts_param", .args = {"--set", "a.ini", "s", "[k"}, .status = 1,
     .err = "param names should not start with '[': [k\n"},
    {.name = "equals_in_param", .args = {"--set", "a.ini", "s", "k=v"}, .status = 1,
     .err = "param names should not contain '=': k=v\n"
            "Use --ini-options=nospace if you want that format\n"},
    {.name = "equals_in_param_nospace",
     .args = {"--set", "a.ini", "s", "k=v", "--ini-options=nospace"}, .status = 1,
     .err = "param names should not contain '=': k=v\n"},
    {.name = "empty_param_for_set", .before = plain, .args = {"--set", "a.ini", "s", "", "v"},
     .status = 1, .err = "param names should not be empty\n"},
    {.name = "blank_param_under_ignoreindent", .before = plain,
     .args = {"--set", "a.ini", "s", "  ", "--ini-options=ignoreindent"}, .status = 1,
     .err = "param names should not be empty\n"},
    {.name = "param_with_leading_space", .before = plain, .args = {"--set", "a.ini", "s", " a", "v"},
     .status = 1, .err = "param names should not start with white space: ' a'\n"},
    {.name = "param_with_colon", .before = plain, .args = {"--set", "a.ini", "s", "a:b", "v"},
     .status = 1, .err = "param names should not contain ':': a:b\n"},
    {.name = "param_starting_as_comment", .before = plain, .args = {"--set", "a.ini", "s", "#k"},
     .status = 1, .err = "param names should not start with '#', ';' or '%': #k\n"},
    {.name = "indented_comment_under_ignoreindent", .before = plain,
     .args = {"--set", "a.ini", "s", " ;k", "--ini-options=ignoreindent"}, .status = 1,
     .err = "param names should not start with '#', ';' or '%':  ;k\n"},
    {.name = "line_break_in_section", .before = plain, .args = {"--merge", "a.ini", "x\ny"},
     .status = 1, .err = "section names should not contain line breaks\n"},
    {.name = "line_break_in_param", .before = plain, .args = {"--get", "a.ini", "s", "x\ry"},
     .status = 1, .err = "param names should not contain line breaks\n"},
    {.name = "get_with_stdout_closed", .before = plain, .args = {"--get", "a.ini"}, .status = 1,
     .err = "stdout is closed\n", .stdout_state = Stream::closed},
    {.name = "output_dash_with_stdout_closed", .before = plain,
     .args = {"--set", "a.ini", "s", "k", "x", "--output=-"}, .status = 1,
     .err = "stdout is closed\n", .stdout_state = Stream::closed},
    // --check, --diff and --backup are about the file an edit writes; standard output carries
    // either the edited text or the diff.
    {.name = "check_with_get", .before = plain, .args = {"--check", "--get", "a.ini"}, .status = 1,
     .err = "--check can't be used with --get\n" + usage},
    {.name = "diff_with_get", .before = plain, .args = {"--get", "a.ini", "s", "--diff"},
     .status = 1, .err = "--diff can't be used with --get\n" + usage},
    {.name = "backup_with_get", .before = plain, .args = {"--backup=numbered", "--get", "a.ini"},
     .status = 1, .err = "--backup can't be used with --get\n" + usage},
    // Adding --check to a working command line keeps it working; nothing is backed up.
    {.name = "backup_with_check", .before = plain,
     .args = {"--check", "--backup", "--set", "a.ini", "s", "k", "x"}},
    {.name = "diff_with_output_dash", .before = plain,
     .args = {"--diff", "--output=-", "--set", "a.ini", "s", "k", "x"}, .status = 1,
     .err = "--diff can't be used with --output=-\n" + usage},
    {.name = "diff_with_standard_input", .args = {"--diff", "--set", "-", "s", "k", "x"},
     .input = "[s]\n", .status = 1,
     .err = "--diff can't be used with the config file - unless --output names a file\n" + usage},
    {.name = "diff_with_stdout_closed", .before = plain,
     .args = {"--diff", "--set", "a.ini", "s", "k", "x"}, .status = 1,
     .err = "stdout is closed\n", .stdout_state = Stream::closed},
    {.name = "bad_backup_control", .before = plain,
     .args = {"--backup=sometimes", "--set", "a.ini", "s", "k", "x"}, .status = 1,
     .err = "--backup control not recognized: sometimes\n" + usage},
    // "n" begins none, never, nil and numbered, which mean different things.
    {.name = "ambiguous_backup_control", .before = plain,
     .args = {"--backup=n", "--set", "a.ini", "s", "k", "x"}, .status = 1,
     .err = "--backup control not recognized: n\n" + usage},
    // "--d" stood for --del, an operation word that means nothing as an option; it now names two
    // options and is refused before the file is opened.
    {.name = "d_is_ambiguous", .before = plain,
     .args = {"--set", "a.ini", "s", "k", "x", "--d", "a.ini", "s", "j"}, .status = 1,
     .err = "brevaki: option '--d' is ambiguous; possibilities: '--del' '--diff'\n" + usage},
    {.name = "invalid_utf8_argument", .before = plain, .args = {"--set", "a.ini", "s", "k", "\xff"},
     .status = 1, .err = "argument 5 is not valid UTF-8\n"},
}), CaseName());

// Runs that get past the command line: grouping, defaults and the output target seen end to end.
INSTANTIATE_TEST_SUITE_P(Runs, CommandLine, ::testing::ValuesIn(std::vector<Case>{
    {.name = "verbose_between_words", .before = plain,
     .args = {"--set", "a.ini", "--verbose", "s", "k", "x"},
     .err = "changed: '--set' 'a.ini' s k x\n", .after = Files{{"a.ini", "[s]\nk = x\n"}}},
    {.name = "value_after_double_dash", .before = plain,
     .args = {"--set", "a.ini", "s", "k", "--", "--existing"},
     .after = Files{{"a.ini", "[s]\nk = --existing\n"}}},
    {.name = "bare_existing_before_operation", .before = plain,
     .args = {"--existing", "--set", "a.ini", "s", "j", "x"}, .status = 1,
     .err = "Parameter not found: j\n"},
    {.name = "existing_section_before_operation", .before = plain,
     .args = {"--existing=section", "--set", "a.ini", "s", "j", "x"},
     .after = Files{{"a.ini", "[s]\nk = v\nj = x\n"}}},
    {.name = "prefix_option", .before = plain, .args = {"--get", "a.ini", "--form=ini", "s"},
     .out = "[s]\nk = v\n"},
    {.name = "indented_name_under_ignoreindent", .before = plain,
     .args = {"--set", "a.ini", "s", "  j", "1", "--ini-options=ignoreindent"},
     .after = Files{{"a.ini", "[s]\nk = v\n  j = 1\n"}}},
    {.name = "odd_names_can_still_be_asked_for", .before = plain,
     .args = {"--get", "a.ini", "s", "a:b"}, .status = 1, .err = "Parameter not found: a:b\n"},
    {.name = "set_with_stdout_closed", .before = plain, .args = {"--set", "a.ini", "s", "k", "x"},
     .after = Files{{"a.ini", "[s]\nk = x\n"}}, .stdout_state = Stream::closed},
    // As with cp, a bare --backup takes no word after it as its control.
    {.name = "backup_control_only_after_equals", .before = plain,
     .args = {"--set", "a.ini", "s", "k", "x", "--backup", "numbered"},
     .after = Files{{"a.ini", "[s]\nk = x\n"}, {"a.ini~", "[s]\nk = v\n"}}},
    {.name = "new_options_abbreviated", .before = plain,
     .args = {"--ch", "--di", "--set", "a.ini", "s", "k", "x"},
     .out = "--- a.ini\n+++ a.ini\n@@ -1,2 +1,2 @@\n [s]\n-k = v\n+k = x\n"},
    {.name = "output_dash", .before = plain, .args = {"--set", "a.ini", "s", "k", "x", "--output=-"},
     .out = "[s]\nk = x\n"},
    {.name = "words_after_value_ignored", .before = plain,
     .args = {"--set", "a.ini", "s", "k", "x", "y", "z"}, .after = Files{{"a.ini", "[s]\nk = x\n"}}},
    {.name = "set_and_del_mix", .before = plain,
     .args = {"--del", "a.ini", "s", "k", "--set", "a.ini", "t", "j", "1"},
     .after = Files{{"a.ini", "[s]\n\n[t]\nj = 1\n"}}},
    {.name = "del_creates_nothing", .args = {"--del", "a.ini", "s", "k"}},
    {.name = "del_then_set_creates_file", .args = {"--set", "a.ini", "s", "k", "1", "--del",
                                                    "a.ini", "s", "j"},
     .after = Files{{"a.ini", "[s]\nk = 1\n"}}},
}), CaseName());

}  // namespace
}  // namespace brevaki::testing::cli_test
