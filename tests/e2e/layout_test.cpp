#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/edit_cases.hpp"
#include "support/run_brevaki.hpp"

// What write-back decides for the text as a whole: which "[DEFAULT]" header lines stand, what the
// lines a run makes end with, and what a section made and removed again leaves. Every case runs
// twice (edits()), and the second run must leave the file as the first did.
namespace brevaki::testing::layout_test {
namespace {

class Layout : public ::testing::TestWithParam<Case> {};
TEST_P(Layout, Runs) { check_case(GetParam()); }

// The operations decide in their order: the last one that names DEFAULT decides whether its header
// lines stand, whatever comes after it, as the same operations run one by one would.
INSTANTIATE_TEST_SUITE_P(DefaultHeader, Layout, ::testing::ValuesIn(std::vector<Case>{
    edits("deleted_then_other_section_set", "[s]\na = 1\n",
          {"--del", "a.ini", "DEFAULT", "--set", "a.ini", "s", "j", "w"}, "[s]\na = 1\nj = w\n"),
    edits("other_section_set_then_deleted", "[s]\na = 1\n",
          {"--set", "a.ini", "s", "j", "w", "--del", "a.ini", "DEFAULT"}, "[s]\na = 1\nj = w\n"),
    edits("own_header_deleted_then_other_section_set", "[DEFAULT]\ng = 1\n[s]\na = 1\n",
          {"--del", "a.ini", "DEFAULT", "--set", "a.ini", "s", "j", "w"}, "[s]\na = 1\nj = w\n"),
    edits("set_by_name_then_other_section_deleted", "[s]\na = 1\n[t]\n",
          {"--set", "a.ini", "DEFAULT", "g", "1", "--del", "a.ini", "t"},
          "[DEFAULT]\ng = 1\n[s]\na = 1\n"),
    edits("deleted_then_set_by_name", "[s]\na = 1\n",
          {"--del", "a.ini", "DEFAULT", "--set", "a.ini", "DEFAULT", "g", "1"},
          "[DEFAULT]\ng = 1\n[s]\na = 1\n"),
    edits("set_by_name_then_deleted", "[s]\na = 1\n",
          {"--set", "a.ini", "DEFAULT", "g", "1", "--del", "a.ini", "DEFAULT"}, "[s]\na = 1\n"),
}), CaseName());

// The lines a run makes end as the text's first line does; the lines it does not touch keep their
// own endings, also in a text that mixes them.
INSTANTIATE_TEST_SUITE_P(LineEndings, Layout, ::testing::ValuesIn(std::vector<Case>{
    edits("windows_text_with_unix_lines", "[s]\r\na = 1\nb = 2\r\n[t]\nc = 3\n",
          {"--set", "a.ini", "s", "n", "4", "--set", "a.ini", "u", "k", "v"},
          "[s]\r\na = 1\nb = 2\r\nn = 4\r\n[t]\nc = 3\n\r\n[u]\r\nk = v\r\n"),
    edits("unix_text_with_windows_lines", "[s]\na = 1\r\nb = 2\n",
          {"--set", "a.ini", "s", "a", "5"}, "[s]\na = 5\nb = 2\n"),
    edits("lone_carriage_returns_kept", "[s]\ra = 1\rb = 2\n", {"--set", "a.ini", "s", "b", "3"},
          "[s]\ra = 1\rb = 3\n"),
}), CaseName());

// A section that the run makes and removes again leaves the text as it found it, blank lines at its
// end included.
INSTANTIATE_TEST_SUITE_P(SectionMadeAndRemoved, Layout, ::testing::ValuesIn(std::vector<Case>{
    edits("blank_last_line_stays", "[t]\nk = v\n\n",
          {"--set", "a.ini", "s", "k", "1", "--del", "a.ini", "s"}, "[t]\nk = v\n\n"),
    edits("white_space_last_line_stays", "[t]\nk = v\n    \n",
          {"--set", "a.ini", "s", "k", "1", "--del", "a.ini", "s"}, "[t]\nk = v\n    \n"),
    edits("text_without_final_line_ending", "[t]\nk = v",
          {"--set", "a.ini", "s", "k", "1", "--del", "a.ini", "s"}, "[t]\nk = v\n"),
}), CaseName());

// Under "ignoreindent" every line reads as if it stood in the first column and keeps its own
// indentation; the lines a section gains take the last indentation of its headers and parameters.
INSTANTIATE_TEST_SUITE_P(IgnoredIndentation, Layout, ::testing::ValuesIn(std::vector<Case>{
    edits("new_line_takes_the_section_indentation", "  [s]\n    a = 1\n    b\n",
          {"--ini-options=ignoreindent", "--set", "a.ini", "s", "c", "3"},
          "  [s]\n    a = 1\n    b\n    c = 3\n"),
    edits("indented_comment_is_no_bare_name", "[s]\n  ; note\na = 1\n",
          {"--ini-options=ignoreindent,nospace", "--set", "a.ini", "s", "k"},
          "[s]\n  ; note\na=1\nk=\n"),
    edits("typed_indentation_for_a_new_section", "[s]\na = 1\n",
          {"--ini-options=ignoreindent", "--set", "a.ini", "t", "  k", "v"},
          "[s]\na = 1\n\n[t]\n  k = v\n"),
    edits("untouched_indented_lines_stay", "[s]\n\ta = 1\n  note = x ;brevaki_indent>  <\n",
          {"--ini-options=ignoreindent", "--set", "a.ini", "s", "a", "2"},
          "[s]\n\ta = 2\n  note = x ;brevaki_indent>  <\n"),
}), CaseName());

}  // namespace
}  // namespace brevaki::testing::layout_test
