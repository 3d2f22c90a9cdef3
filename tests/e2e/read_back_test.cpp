#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/edit_cases.hpp"
#include "support/run_brevaki.hpp"

// Two promises of every run that succeeds: what it set reads back as set, and the same run a second
// time leaves the file byte for byte (edits() runs each case twice). What cannot be written so
// is refused, and then nothing is written.
namespace brevaki::testing::read_back_test {
namespace {

class ReadBack : public ::testing::TestWithParam<Case> {};
TEST_P(ReadBack, Runs) { check_case(GetParam()); }

// A new section stands one blank line below the text above it; blank lines already there are that
// line, and none is added to them.
INSTANTIATE_TEST_SUITE_P(NewSectionBelowBlankLines, ReadBack, ::testing::ValuesIn(std::vector<Case>{
    edits("one_blank_line", "[a]\nx = 1\n\n", {"--set", "a.ini", "b", "y", "2"},
          "[a]\nx = 1\n\n[b]\ny = 2\n"),
    edits("two_blank_lines", "[a]\nx = 1\n\n\n", {"--set", "a.ini", "b", "y", "2"},
          "[a]\nx = 1\n\n\n[b]\ny = 2\n"),
    edits("windows_line_endings", "[a]\r\nx = 1\r\n\r\n", {"--set", "a.ini", "b", "y", "2"},
          "[a]\r\nx = 1\r\n\r\n[b]\r\ny = 2\r\n"),
    edits("after_a_trailing_comment", "[a]\nx = 1\n# c\n\n", {"--set", "a.ini", "b", "y", "2"},
          "[a]\nx = 1\n# c\n\n[b]\ny = 2\n"),
    edits("after_a_trailing_comment_windows", "[a]\r\nx = 1\r\n# c\r\n\r\n",
          {"--set", "a.ini", "b"}, "[a]\r\nx = 1\r\n# c\r\n\r\n[b]\r\n"),
    edits("empty_new_section", "[a]\nx = 1\n\n", {"--set", "a.ini", "b"}, "[a]\nx = 1\n\n[b]\n"),
    edits("white_space_line_without_ending", "[a]\nx = 1\n \t", {"--set", "a.ini", "b", "y", "2"},
          "[a]\nx = 1\n \t\n[b]\ny = 2\n"),
    edits("only_blank_lines", "\n\n", {"--set", "a.ini", "b", "y", "2"}, "\n\n[b]\ny = 2\n"),
    edits("below_global_parameters", "g = 1\n\n", {"--set", "a.ini", "b", "y", "2"},
          "g = 1\n\n[b]\ny = 2\n"),
    edits("two_new_sections", "[a]\n\n", {"--set", "a.ini", "b", "--set", "a.ini", "c"},
          "[a]\n\n[b]\n\n[c]\n"),
    edits("created_by_list", "[a]\nx = 1\n\n", {"--list", "--set", "a.ini", "b", "y", "2"},
          "[a]\nx = 1\n\n[b]\ny = 2\n"),
    edits("created_by_merge", "[a]\nx = 1\n\n", {"--merge", "a.ini"},
          "[a]\nx = 1\n\n[b]\ny = 2\n\n[c]\n", "[b]\ny = 2\n[c]\n"),
    // The blank line left above a removed last parameter or section is the one the new section
    // stands below.
    edits("below_a_removed_parameter", "[a]\nx = 1\n\ny = 2\n",
          {"--del", "a.ini", "a", "y", "--set", "a.ini", "b", "k", "v"},
          "[a]\nx = 1\n\n[b]\nk = v\n"),
    edits("in_place_of_a_removed_section", "[a]\nx = 1\n\n[c]\nz = 1\n",
          {"--del", "a.ini", "c", "--set", "a.ini", "b", "k", "v"}, "[a]\nx = 1\n\n[b]\nk = v\n"),
    edits("without_blank_line_one_is_added", "[a]\nx = 1\n", {"--set", "a.ini", "b", "y", "2"},
          "[a]\nx = 1\n\n[b]\ny = 2\n"),
}), CaseName());

// A ";" starts a comment only after white space: "nospace" and "space" leave the spacing of a line
// alone where respacing would move where its value starts.
INSTANTIATE_TEST_SUITE_P(RespacingKeepsValues, ReadBack, ::testing::ValuesIn(std::vector<Case>{
    {.name = "nospace_empty_value_and_comment",
     .before = {{"a.ini", "[s]\nurl = ;not set\n"}},
     .args = {"--ini-options=nospace", "--get", "a.ini", "s", "url"}, .out = "\n"},
    {.name = "space_value_beginning_with_semicolon", .before = {{"a.ini", "[s]\na=;x\n"}},
     .args = {"--ini-options=space", "--get", "a.ini", "s", "a"}, .out = ";x\n"},
    {.name = "nospace_listing", .before = {{"a.ini", "[s]\nurl = ;not set\nk = v\n"}},
     .args = {"--ini-options=nospace", "--get", "--format=ini", "a.ini", "s"},
     .out = "[s]\nurl=\nk=v\n"},
    edits("nospace_line_kept_in_the_file", "[s]\nurl = ;not set\na = 1\n",
          {"--ini-options=nospace", "--set", "a.ini", "s", "k", "v"},
          "[s]\nurl = ;not set\na=1\nk=v\n"),
    edits("space_line_kept_in_the_file", "[s]\na=;x\nb=1\n",
          {"--ini-options=space", "--set", "a.ini", "s", "k", "v"}, "[s]\na=;x\nb = 1\nk = v\n"),
    // An edited line takes the spacing that the next run would give it.
    edits("nospace_value_set_on_the_kept_line", "[s]\nurl = ;not set\n",
          {"--ini-options=nospace", "--set", "a.ini", "s", "url", "x"}, "[s]\nurl=x ;not set\n"),
    edits("nospace_value_emptied_before_its_comment", "[s]\nurl = x ;not set\n",
          {"--ini-options=nospace", "--set", "a.ini", "s", "url"}, "[s]\nurl= ;not set\n"),
    edits("space_value_set_on_the_kept_line", "[s]\na=;x\n",
          {"--ini-options=space", "--set", "a.ini", "s", "a", "y"}, "[s]\na = y\n"),
    edits("space_value_emptied_on_the_kept_line", "[s]\na=;x\n",
          {"--ini-options=space", "--set", "a.ini", "s", "a"}, "[s]\na = \n"),
}), CaseName());

// Values and names that no line can hold so that they read back are refused before the file is
// opened: a missing file is not even created.
INSTANTIATE_TEST_SUITE_P(Refusals, ReadBack, ::testing::ValuesIn(std::vector<Case>{
    fails("semicolon_after_white_space", "[s]\ncmd = x\n",
          {"--set", "a.ini", "s", "cmd", "echo a ;echo b"},
          "values should not start with ';' or have white space before a ';': 'echo a ;echo b'\n"),
    fails("semicolon_after_a_tab", "[s]\n", {"--set", "a.ini", "s", "v", "a\t;b"},
          "values should not start with ';' or have white space before a ';': 'a\t;b'\n"),
    fails("semicolon_first", "[s]\n", {"--set", "a.ini", "s", "v", ";x"},
          "values should not start with ';' or have white space before a ';': ';x'\n"),
    fails("semicolon_after_leading_white_space", "[s]\n", {"--set", "a.ini", "s", "v", "  ;x"},
          "values should not start with ';' or have white space before a ';': '  ;x'\n"),
    fails("semicolon_in_a_continuation_line", "[s]\n", {"--set", "a.ini", "s", "v", "a\nb ;c"},
          "values should not start with ';' or have white space before a ';': 'a\\nb ;c'\n"),
    {.name = "missing_file_is_not_created", .args = {"--set", "a.ini", "s", "v", ";x"},
     .status = 1,
     .err = "values should not start with ';' or have white space before a ';': ';x'\n"},
    fails("list_item_joined_after_white_space", "[s]\nv = 1\n",
          {"--list", "--set", "a.ini", "s", "v", ";x"},
          "values should not start with ';' or have white space before a ';': '1, ;x'\n"),
    fails("list_item_alone", "[s]\n", {"--list", "--set", "a.ini", "s", "v", ";x"},
          "values should not start with ';' or have white space before a ';': ';x'\n"),
    fails("list_separator_brings_the_white_space", "[s]\nv = a\n",
          {"--list", "--list-sep= ;", "--set", "a.ini", "s", "v", "b"},
          "values should not start with ';' or have white space before a ';': 'a ;b'\n"),
    fails("merged_value", "[s]\nk = 1\n", {"--merge", "a.ini"},
          "values should not start with ';' or have white space before a ';': ';x'\n",
          "[s]\nk=;x\n"),
    fails("name_ending_in_a_space", "[s]\n", {"--set", "a.ini", "s", "p ", "1"},
          "param names should not end with white space: 'p '\n"),
    fails("name_ending_in_a_tab", "[s]\n", {"--set", "a.ini", "s", "p\t"},
          "param names should not end with white space: 'p\t'\n"),
    fails("name_ending_in_unicode_white_space", "[s]\n",
          {"--set", "a.ini", "s", "p\xE2\x80\x83", "1"},
          "param names should not end with white space: 'p\xE2\x80\x83'\n"),
    fails("name_ending_in_white_space_under_ignoreindent", "[s]\n",
          {"--ini-options=ignoreindent", "--set", "a.ini", "s", "  p ", "1"},
          "param names should not end with white space: '  p '\n"),
    // Under "ignoreindent" a continuation line reads as a parameter of its own.
    fails("line_break_under_ignoreindent", "[s]\n",
          {"--ini-options=ignoreindent", "--set", "a.ini", "s", "x", "a\nb"},
          "values should not contain line breaks with ignoreindent: 'a\\nb'\n"),
    {.name = "line_break_under_ignoreindent_creates_no_file",
     .args = {"--ini-options=ignoreindent", "--set", "a.ini", "s", "x", "a\r\nb"}, .status = 1,
     .err = "values should not contain line breaks with ignoreindent: 'a\\r\\nb'\n"},
    edits("line_break_without_ignoreindent", "[s]\n", {"--set", "a.ini", "s", "x", "a\nb"},
          "[s]\nx = a\n b\n"),
    // A carriage return ends a line, a blank line ends the value, and the text of a continuation
    // line is read without the white space around it.
    fails("carriage_return", "[s]\n", {"--set", "a.ini", "s", "k", "cr\rin"},
          "values should not contain carriage returns, empty lines or white space beside a line "
          "break: 'cr\\rin'\n"),
    fails("carriage_return_line_feed", "[s]\n", {"--set", "a.ini", "s", "k", "a\r\nb"},
          "values should not contain carriage returns, empty lines or white space beside a line "
          "break: 'a\\r\\nb'\n"),
    fails("empty_line", "[s]\nk = 1\n", {"--set", "a.ini", "s", "k", "a\n\nb"},
          "values should not contain carriage returns, empty lines or white space beside a line "
          "break: 'a\\n\\nb'\n"),
    fails("indented_line", "[s]\n", {"--set", "a.ini", "s", "k", "a\n  b"},
          "values should not contain carriage returns, empty lines or white space beside a line "
          "break: 'a\\n  b'\n"),
    fails("white_space_before_a_line_break", "[s]\n", {"--set", "a.ini", "s", "k", "a \nb"},
          "values should not contain carriage returns, empty lines or white space beside a line "
          "break: 'a \\nb'\n"),
    {.name = "empty_line_creates_no_file", .args = {"--set", "a.ini", "s", "k", "a\n\nb"},
     .status = 1,
     .err = "values should not contain carriage returns, empty lines or white space beside a line "
            "break: 'a\\n\\nb'\n"},
    fails("list_item_with_an_empty_line", "[s]\nk = a\n",
          {"--list", "--set", "a.ini", "s", "k", "b\n\nc"},
          "values should not contain carriage returns, empty lines or white space beside a line "
          "break: 'a, b\\n\\nc'\n"),
    // White space before the text and at the end of a value is not kept, line breaks included.
    edits("empty_first_line", "[s]\n", {"--set", "a.ini", "s", "k", "\nb\nc"},
          "[s]\nk = \n b\n c\n"),
    edits("line_breaks_at_the_end", "[s]\n", {"--set", "a.ini", "s", "k", "a\nb\r\n\n"},
          "[s]\nk = a\n b\n"),
    // What reads back as set is still taken.
    edits("semicolon_without_white_space_before", "[s]\n", {"--set", "a.ini", "s", "u", "a;b"},
          "[s]\nu = a;b\n"),
    edits("semicolon_first_on_a_continuation_line", "[s]\n",
          {"--set", "a.ini", "s", "v", "a\n;b"}, "[s]\nv = a\n ;b\n"),
    edits("list_item_joined_without_white_space", "[s]\nv = 1\n",
          {"--list", "--list-sep=,", "--set", "a.ini", "s", "v", ";x"}, "[s]\nv = 1,;x\n"),
    // Removing an item never writes one that cannot be read.
    edits("list_item_beginning_with_semicolon_removed", "[s]\nv = a,;x\n",
          {"--list", "--list-sep=,", "--del", "a.ini", "s", "v", ";x"}, "[s]\nv = a\n"),
    // --get and --del may ask for any name: they write nothing new.
    {.name = "get_of_a_name_ending_in_white_space", .before = {{"a.ini", "[s]\np = 1\n"}},
     .args = {"--get", "a.ini", "s", "p "}, .status = 1, .err = "Parameter not found: p \n"},
    edits("del_of_a_name_ending_in_white_space", "[s]\np = 1\n", {"--del", "a.ini", "s", "p "},
          "[s]\np = 1\n"),
}), CaseName());

// A line's separator is what the file had (or the standard one for a new line): white space between
// an empty value and its comment, or that a value brings along, does not pile up.
INSTANTIATE_TEST_SUITE_P(SpacingNeverGrows, ReadBack, ::testing::ValuesIn(std::vector<Case>{
    edits("emptied_and_set_again", "[s]\nk = v ; c\n",
          {"--set", "a.ini", "s", "k", "--set", "a.ini", "s", "k", "v"}, "[s]\nk = v ; c\n"),
    edits("emptied", "[s]\nk = v ; c\n", {"--set", "a.ini", "s", "k"}, "[s]\nk =  ; c\n"),
    edits("set_on_an_emptied_line", "[s]\nk =  ; c\n", {"--set", "a.ini", "s", "k", "v"},
          "[s]\nk = v ; c\n"),
    edits("set_on_an_empty_value_with_one_space", "[s]\nk = ; c\n",
          {"--set", "a.ini", "s", "k", "v"}, "[s]\nk = v ; c\n"),
    edits("tight_emptied_and_set_again", "[s]\nk=v ; c\n",
          {"--set", "a.ini", "s", "k", "--set", "a.ini", "s", "k", "v"}, "[s]\nk=v ; c\n"),
    edits("colon_emptied_and_set_again", "[s]\nk: v ; c\n",
          {"--set", "a.ini", "s", "k", "--set", "a.ini", "s", "k", "v"}, "[s]\nk: v ; c\n"),
    edits("indented_emptied_and_set_again", "[s]\n  k = v ; c\n",
          {"--ini-options=ignoreindent", "--set", "a.ini", "s", "k", "--set", "a.ini", "s", "k",
           "v"},
          "[s]\n  k = v ; c\n"),
    edits("indented_empty_value_set", "[s]\n  k = \n",
          {"--ini-options=ignoreindent", "--set", "a.ini", "s", "k", "v"}, "[s]\n  k = v\n"),
    edits("leading_white_space_of_a_new_value", "[s]\n", {"--set", "a.ini", "s", "x", "  lead"},
          "[s]\nx = lead\n"),
    edits("leading_white_space_of_a_changed_value", "[s]\nx = 1\n",
          {"--set", "a.ini", "s", "x", " \tlead"}, "[s]\nx = lead\n"),
    edits("white_space_around_a_value_before_a_comment", "[s]\nx = 1 ; c\n",
          {"--set", "a.ini", "s", "x", "  v  "}, "[s]\nx = v ; c\n"),
    edits("white_space_around_further_lines", "[s]\nx = 1\n",
          {"--set", "a.ini", "s", "x", "  a\nb \n\n"}, "[s]\nx = a\n b \n"),
    edits("windows_line_endings", "[s]\r\nk = v ; c\r\n",
          {"--set", "a.ini", "s", "k", "--set", "a.ini", "s", "k", "  v"}, "[s]\r\nk = v ; c\r\n"),
}), CaseName());

// A bare name merged over a value line keeps the line's place and the name as the file spells it.
INSTANTIATE_TEST_SUITE_P(BareNameOverValue, ReadBack, ::testing::ValuesIn(std::vector<Case>{
    edits("keeps_place_comment_above_and_case", "[s]\n# about KEY\nKEY = 1 ; c\nb = 2\n",
          {"--merge", "a.ini"}, "[s]\n# about KEY\nKEY\nb = 2\n", "[s]\nkey\n"),
    edits("value_merged_back", "[s]\n# about KEY\nKEY\nb = 2\n", {"--merge", "a.ini"},
          "[s]\n# about KEY\nKEY = v\nb = 2\n", "[s]\nKey = v\n"),
    edits("continuation_lines_go", "[s]\nk = 1\n  2\nb = 2\n", {"--merge", "a.ini"},
          "[s]\nk\nb = 2\n", "[s]\nk\n"),
    edits("under_nospace", "[s]\nK: 1\nb=2\n", {"--ini-options=nospace", "--merge", "a.ini"},
          "[s]\nK\nb=2\n", "[s]\nk\n"),
    edits("indented", "[s]\n  K = 1 ; c\n  b = 2\n", {"--ini-options=ignoreindent", "--merge",
                                                      "a.ini"},
          "[s]\n  K\n  b = 2\n", "[s]\nk\n"),
    edits("windows_line_endings", "[s]\r\nKEY = 1 ; c\r\nb = 2\r\n", {"--merge", "a.ini"},
          "[s]\r\nKEY\r\nb = 2\r\n", "[s]\nkey\n"),
    edits("bare_name_with_further_lines", "[s]\nflag = 1 ; c\nb = 2\n", {"--merge", "a.ini"},
          "[s]\nflag\n more\nb = 2\n", "[s]\nflag\n  more\n"),
}), CaseName());

// The placeholder that completes a bare name inside the program never reaches an output or a file,
// also where continuation lines follow the name.
const Files bare_then_more{{"a.ini", "[s]\nflag\n  more\n"}};

INSTANTIATE_TEST_SUITE_P(PlaceholderNeverShows, ReadBack, ::testing::ValuesIn(std::vector<Case>{
    {.name = "value", .before = bare_then_more, .args = {"--get", "a.ini", "s", "flag"},
     .out = "\nmore\n"},
    {.name = "sh", .before = bare_then_more, .args = {"--get", "--format=sh", "a.ini", "s"},
     .out = "flag='\nmore'\n"},
    {.name = "lines", .before = bare_then_more, .args = {"--get", "--format=lines", "a.ini"},
     .out = "[ s ] flag = \\nmore\n"},
    {.name = "ini", .before = bare_then_more, .args = {"--get", "--format=ini", "a.ini", "s"},
     .out = "[s]\nflag = \n more\n"},
    {.name = "ini_value", .before = bare_then_more,
     .args = {"--get", "--format=ini", "a.ini", "s", "flag"}, .out = "flag = \n more\n"},
    edits("other_edit_leaves_the_lines", "[s]\nflag\n  more\n", {"--set", "a.ini", "s", "k", "1"},
          "[s]\nflag\n  more\nk = 1\n"),
    edits("merged_into_another_file", "[s]\nk = 1\n", {"--merge", "a.ini"},
          "[s]\nk = 1\nflag\n more\n", "[s]\nflag\n  more\n"),
    // Text that spells the placeholder's name is a value like any other.
    edits("value_spelling_it", "[s]\nflag\nk = 1\n", {"--set", "a.ini", "s", "k", "brevaki_no_arg"},
          "[s]\nflag\nk = brevaki_no_arg\n"),
    edits("value_beginning_with_it", "[s]\nflag\nk = 1\n",
          {"--set", "a.ini", "s", "k", "brevaki_no_arg x"}, "[s]\nflag\nk = brevaki_no_arg x\n"),
    edits("value_ending_with_it", "[s]\nflag\nk = 1\n",
          {"--set", "a.ini", "s", "k", "a = brevaki_no_arg"},
          "[s]\nflag\nk = a = brevaki_no_arg\n"),
    edits("value_spelling_it_under_nospace", "[s]\nflag\nk=1\n",
          {"--ini-options=nospace", "--set", "a.ini", "s", "k", "brevaki_no_arg"},
          "[s]\nflag\nk=brevaki_no_arg\n"),
    edits("untouched_line_spelling_it", "[s]\nflag\nk = brevaki_no_arg\n",
          {"--set", "a.ini", "s", "n", "1"}, "[s]\nflag\nk = brevaki_no_arg\nn = 1\n"),
    edits("merged_value_spelling_it", "[s]\nflag\n", {"--merge", "a.ini"},
          "[s]\nflag\nk = brevaki_no_arg\n", "[s]\nk = brevaki_no_arg\n"),
    edits("list_item_spelling_it", "[s]\nflag\nk = a\n",
          {"--list", "--set", "a.ini", "s", "k", "brevaki_no_arg"},
          "[s]\nflag\nk = a, brevaki_no_arg\n"),
    // A merged bare name is the empty value, and as a list item the empty item.
    edits("merged_bare_name_as_list_item", "[s]\nk = a\n", {"--list", "--merge", "a.ini"},
          "[s]\nk = a, \n", "[s]\nk\n"),
    {.name = "get_of_a_value_spelling_it", .before = {{"a.ini", "[s]\nflag\nk = brevaki_no_arg\n"}},
     .args = {"--get", "--format=json", "a.ini", "s"},
     .out = "{\"flag\":\"\",\"k\":\"brevaki_no_arg\"}\n"},
}), CaseName());

// A text takes its line-ending style from its first line. When an edit removes that line from a
// text that mixes endings, the line that comes first keeps the text's style, so that the next run
// does not take the file for a Windows one and rewrite every line ending.
INSTANTIATE_TEST_SUITE_P(MixedLineEndings, ReadBack, ::testing::ValuesIn(std::vector<Case>{
    edits("global_line_deleted", "a = 1\n[s]\r\nk = v\r\n[t]\nj = 2\n",
          {"--del", "a.ini", "", "a"}, "[s]\nk = v\r\n[t]\nj = 2\n"),
    edits("bare_name_deleted", "x\n[s]\r\nk = 1\r\n", {"--del", "a.ini", "", "x"},
          "[s]\nk = 1\r\n"),
    edits("first_section_deleted", "[s]\nk = 1\r\n[t]\r\nj = 2\n", {"--del", "a.ini", "s"},
          "[t]\nj = 2\n"),
    edits("untouched_first_line_stays", "\n[s]\r\nk = 1\r\n", {"--set", "a.ini", "s", "k", "2"},
          "\n[s]\r\nk = 2\n"),
    // A first line in "\r\n" makes every line that the run writes end so; the lines it does not
    // touch keep their own endings.
    edits("windows_first_line", "[s]\r\nk = 1\nj = 2\n", {"--set", "a.ini", "s", "n", "2"},
          "[s]\r\nk = 1\nj = 2\nn = 2\r\n"),
    edits("windows_first_line_edited_line", "[s]\r\nk = 1\nj = 2\n",
          {"--set", "a.ini", "s", "k", "3"}, "[s]\r\nk = 3\r\nj = 2\n"),
    edits("lone_carriage_return_first", "[s]\rk = 1\r\n", {"--set", "a.ini", "s", "k", "2"},
          "[s]\rk = 2\n"),
}), CaseName());

}  // namespace
}  // namespace brevaki::testing::read_back_test
