#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e/edit_cases.hpp"
#include "support/run_brevaki.hpp"

namespace brevaki::testing::list_test {
namespace {

// One list update of the parameter k in section s, with the current value from the file or, where
// `setup` is given, set first in the same run in list mode (a list without items takes the whole
// value as its one item). Every case runs twice: the same update made again finds it done. The
// worked examples whose current value begins with white space, holds a carriage return or a blank
// part after a line feed are unit cases only: no parameter line can hold such a value, and the
// document reads back the line it wrote.
struct Row {
  std::string name;
  std::string before;
  std::optional<std::string> setup;
  std::optional<std::string> sep;
  std::string mode;
  std::string item;
  std::string after;
};

Case list_case(const Row& row) {
  std::vector<std::string> args{"--list"};
  if (row.sep) args.push_back("--list-sep=" + *row.sep);
  if (row.setup) args.insert(args.end(), {"--set", "a.ini", "s", "k", *row.setup});
  args.insert(args.end(), {row.mode, "a.ini", "s", "k", row.item});
  return edits(row.name, row.before, args, row.after);
}

std::vector<Case> list_cases(const std::vector<Row>& rows) {
  std::vector<Case> cases;
  for (const Row& row : rows) cases.push_back(list_case(row));
  return cases;
}

const std::optional<std::string> comma;
const std::optional<std::string> space = "";

class ListCases : public ::testing::TestWithParam<Case> {};
TEST_P(ListCases, Runs) { check_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(WorkedExamples, ListCases, ::testing::ValuesIn(list_cases({
    {"comma_spaced", "[s]\nk = a, b\n", {}, comma, "--set", "c", "[s]\nk = a, b, c\n"},
    {"comma_tight", "[s]\nk = a,b\n", {}, comma, "--set", "c", "[s]\nk = a,b,c\n"},
    {"comma_single_item", "[s]\nk = a\n", {}, comma, "--set", "b", "[s]\nk = a, b\n"},
    {"comma_space_before", "[s]\nk = a , b\n", {}, comma, "--set", "c", "[s]\nk = a, b, c\n"},
    {"comma_item_present", "[s]\nk = a, b\n", {}, comma, "--set", "b", "[s]\nk = a, b\n"},
    {"comma_del", "[s]\nk = a, b, c\n", {}, comma, "--del", "b", "[s]\nk = a, c\n"},
    {"comma_del_missing_item", "[s]\nk = a ,b\n", {}, comma, "--del", "x", "[s]\nk = a, b\n"},
    {"comma_del_every_equal_item", "[s]\nk = a, b, a\n", {}, comma, "--del", "a", "[s]\nk = b\n"},
    {"comma_del_only_item", "[s]\nk = a\n", {}, comma, "--del", "a", "[s]\nk = \n"},
    {"comma_empty_item", "[s]\nk = a,,b\n", {}, comma, "--set", "c", "[s]\nk = a,,b,c\n"},
    {"comma_trailing_comma", "[s]\nk = a,b,\n", {}, comma, "--set", "c", "[s]\nk = a,b,,c\n"},
    {"comma_empty_value", "[s]\nk = \n", {}, comma, "--set", "a", "[s]\nk = a\n"},
    {"comma_new_parameter", "[s]\n", {}, comma, "--set", "a", "[s]\nk = a\n"},
    {"comma_bare_name", "[s]\nk\n", {}, comma, "--set", "a", "[s]\nk = a\n"},
    {"space_single", "[s]\nk = a b\n", {}, space, "--set", "c", "[s]\nk = a b c\n"},
    {"space_tab", "[s]\nk = a\tb\n", {}, space, "--set", "c", "[s]\nk = a\tb\tc\n"},
    {"space_double", "[s]\nk = a  b\n", {}, space, "--set", "c", "[s]\nk = a  b  c\n"},
    {"space_single_item", "[s]\nk = a\n", {}, space, "--set", "b", "[s]\nk = a b\n"},
    {"space_leading_line_feed", "[s]\nk =\n a\n b\n", {}, space, "--set", "c",
     "[s]\nk =\n a\n b\n c\n"},
    {"exact_separator", "[s]\nk = a:b\n", {}, ":", "--set", "c", "[s]\nk = a:b:c\n"},
    {"exact_separator_item_compared_trimmed", "[s]\nk = a: b:c\n", {}, ":", "--del", "b",
     "[s]\nk = a:c\n"},
})), CaseName());

INSTANTIATE_TEST_SUITE_P(EdgeCases, ListCases, ::testing::ValuesIn(list_cases({
    {"explicit_empty_item", "[s]\nk = a, b\n", {}, comma, "--set", "", "[s]\nk = a, b, \n"},
    // An item is compared and stored as it reads back: without the white space around it.
    {"item_with_white_space_added_once", "[s]\nk =\n", {}, comma, "--set", " b",
     "[s]\nk =b\n"},
    {"item_with_white_space_found", "[s]\nk = a, b\n", {}, comma, "--set", "b ",
     "[s]\nk = a, b\n"},
    {"item_with_white_space_removed", "[s]\nk = a, b\n", {}, comma, "--del", " b",
     "[s]\nk = a\n"},
    {"space_item_with_white_space", "[s]\nk = a b\n", {}, space, "--set", "\tc ",
     "[s]\nk = a b c\n"},
    {"exact_item_stored_trimmed", "[s]\nk = a\n", {}, ":", "--set", " b ", "[s]\nk = a:b\n"},
    {"exact_item_found_trimmed", "[s]\nk = b: c\n", {}, ":", "--set", "c\t", "[s]\nk = b: c\n"},
    {"exact_item_with_white_space_removed", "[s]\nk = a: b\n", {}, ":", "--del", " b",
     "[s]\nk = a\n"},
    {"set_then_del_in_one_run", "[s]\nk = a\n", " b", comma, "--del", "b ", "[s]\nk = a\n"},
    // An item that holds the separator is never one of the list's: removing it removes none.
    {"del_of_an_item_with_the_separator", "[s]\nk = a, b,c\n", {}, comma, "--del", "b,c",
     "[s]\nk = a, b, c\n"},
    {"long_separator", "[s]\nk = a::b\n", {}, "::", "--del", "a", "[s]\nk = b\n"},
    {"one_item_per_line_del", "[s]\nk =\n a\n b\n c\n", {}, space, "--del", "b",
     "[s]\nk =\n a\n c\n"},
    // A bare name's list is held by its continuation lines, and the name stays a bare name.
    {"bare_name_with_continuation_lines", "[s]\nk\n a\n b\n", {}, space, "--set", "c",
     "[s]\nk\n a\n b\n c\n"},
    {"bare_name_with_continuation_lines_del", "[s]\nk\n a\n b\n", {}, space, "--del", "a",
     "[s]\nk\n b\n"},
})), CaseName());

// An item that holds the separator would read back as more than one item, and the next run, which
// would not find it, would add it again.
INSTANTIATE_TEST_SUITE_P(Refusals, ListCases, ::testing::ValuesIn(std::vector<Case>{
    fails("comma_item_with_comma", "[s]\nk = a\n", {"--list", "--set", "a.ini", "s", "k", "b,c"},
          "list items should not contain ',': 'b,c'\n"),
    fails("space_item_with_white_space", "[s]\nk = a\n",
          {"--list", "--list-sep=", "--set", "a.ini", "s", "k", "b c"},
          "list items should not contain white space: 'b c'\n"),
    fails("exact_item_with_the_separator", "[s]\nk = a\n",
          {"--list", "--list-sep=::", "--set", "a.ini", "s", "k", "b::c"},
          "list items should not contain '::': 'b::c'\n"),
    fails("merged_list", "[s]\nk = a\n", {"--list", "--merge", "a.ini"},
          "list items should not contain ',': 'x, y'\n", "[s]\nk = x, y\n"),
    {.name = "refused_item_creates_no_file", .args = {"--list", "--set", "a.ini", "s", "k", "b,c"},
     .status = 1, .err = "list items should not contain ',': 'b,c'\n"},
}), CaseName());

// Inherited from a global bare name that has continuation lines: the section's new line holds the
// list those lines hold, never the placeholder that stands for the bare name.
INSTANTIATE_TEST_SUITE_P(BareNameInherited, ListCases, ::testing::Values(
    edits("comma_list", "k\n ,\n[s]\n", {"--list", "--set", "a.ini", "s", "k", "w"},
          "k\n ,\n[s]\nk = ,,w\n"),
    edits("merged_into_section", "k\n a\n[s]\n", {"--list", "--merge", "a.ini", "s"},
          "k\n a\n[s]\nk = a, w\n", "[s]\nk = w\n"),
    edits("white_space_list", "k\n a\n[s]\n",
          {"--list", "--list-sep=", "--set", "a.ini", "s", "k", "w"}, "k\n a\n[s]\nk\n a\n w\n")),
    CaseName());

}  // namespace
}  // namespace brevaki::testing::list_test

namespace brevaki::testing::list_test {
namespace {

// A section inherits the global list but does not own it: removing an item from it there changes
// nothing, and under --existing the parameter counts as missing.
class InheritedList : public ::testing::TestWithParam<Case> {};
TEST_P(InheritedList, Runs) { check_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Del, InheritedList, ::testing::Values(
    edits("global_list_untouched_from_section", "k = a, b\n[s]\nx = 1\n",
          {"--list", "--del", "a.ini", "s", "k", "a"}, "k = a, b\n[s]\nx = 1\n"),
    fails("global_list_missing_under_existing", "k = a, b\n[s]\nx = 1\n",
          {"--existing", "--list", "--del", "a.ini", "s", "k", "a"}, "Parameter not found: k\n"),
    edits("global_list_shortened_as_global", "k = a, b\n[s]\nx = 1\n",
          {"--list", "--del", "a.ini", "", "k", "a"}, "k = b\n[s]\nx = 1\n")), CaseName());

}  // namespace
}  // namespace brevaki::testing::list_test
