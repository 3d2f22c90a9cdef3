#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/edit_cases.hpp"
#include "support/run_brevaki.hpp"

namespace brevaki::testing::uncomment_test {
namespace {

// --ini-options=uncomment: a parameter that its section lacks takes the place of the first comment
// line that comments out an assignment of it. Every edit runs twice; the second run finds the
// parameter there and changes nothing.
std::vector<Case> uncomment_cases() {
  const std::string option = "--ini-options=uncomment";
  const auto set = [&](const std::string& section, const std::string& value) {
    return std::vector<std::string>{option, "--set", "a.ini", section, "name", value};
  };
  return {
      // The comment forms, each written as a new line would be.
      edits("hash_spaced", "[s]\na = 1\n#name = v\nb = 2\n", set("s", "X"),
            "[s]\na = 1\nname = X\nb = 2\n"),
      edits("semicolon_tight", "[s]\n;name=v\n", set("s", "X"), "[s]\nname = X\n"),
      edits("hash_space_colon", "[s]\n# name: v\n", set("s", "X"), "[s]\nname = X\n"),
      edits("percent", "[s]\n%name=v\n", set("s", "X"), "[s]\nname = X\n"),
      edits("tab_and_trailing_comment", "[s]\n#\tname = v ; the default\n", set("s", "X"),
            "[s]\nname = X\n"),
      edits("first_of_two_spelled_as_the_comment", "[s]\n#Name = 1\n#name = 2\n",
            {option, "--set", "a.ini", "s", "NAME", "X"}, "[s]\nName = X\n#name = 2\n"),
      // An indented line would continue the value above it, so the new line stands at the margin;
      // an indented line below it gets an empty line in between for the same reason.
      edits("indented_at_the_margin", "[s]\n\n  # name = v\n  # other\n", set("s", "X"),
            "[s]\n\nname = X\n\n  # other\n"),
      edits("indented_under_ignoreindent", "[s]\n  a = 1\n  # name = v\n  # other\n",
            {"--ini-options=ignoreindent,uncomment", "--set", "a.ini", "s", "name", "X"},
            "[s]\n  a = 1\n  name = X\n  # other\n"),
      // Set and deleted in one run, the parameter gives its comment back: the run leaves the text
      // as it was, however often it runs.
      edits("set_then_deleted_leaves_the_comment", "[s]\n#name = v\n#name = w\na = 1\n",
            {option, "--set", "a.ini", "s", "name", "X", "--del", "a.ini", "s", "name"},
            "[s]\n#name = v\n#name = w\na = 1\n"),
      edits("nospace", "[s]\na=1\n# name = v\n",
            {"--ini-options=uncomment,nospace", "--set", "a.ini", "s", "name", "X"},
            "[s]\na=1\nname=X\n"),
      edits("crlf", "[s]\r\na = 1\r\n#name = v\r\n", set("s", "X"), "[s]\r\na = 1\r\nname = X\r\n"),
      edits("value_with_continuation", "[s]\n#name = v\nb = 2\n", set("s", "x\ny"),
            "[s]\nname = x\n y\nb = 2\n"),
      edits("bare_name_like_the_others", "[s]\nverbose\n#name = 1\n",
            {option, "--set", "a.ini", "s", "name"}, "[s]\nverbose\nname\n"),
      edits("global_section", "#name = v\n[s]\na = 1\n", set("", "X"), "name = X\n[s]\na = 1\n"),
      edits("global_section_with_parameters", "g = 1\n#name = v\n[s]\n", set("DEFAULT", "X"),
            "[DEFAULT]\ng = 1\nname = X\n[s]\n"),
      edits("inherited_value_gets_its_own_line", "name = 0\n[s]\n#name = 1\n", set("s", "X"),
            "name = 0\n[s]\nname = X\n"),
      edits("several_in_one_run", "[s]\n#a = 1\n#b = 2\n\n[t]\n",
            {option, "--set", "a.ini", "s", "b", "3", "--set", "a.ini", "s", "a", "4", "--set",
             "a.ini", "s", "c", "5"},
            "[s]\na = 4\nb = 3\nc = 5\n\n[t]\n"),

      // Near misses: the parameter is added as without the option.
      edits("mentions_only",
            "[s]\n# see name above\n#name_other = 1\n# names = x\n#name\n##name=1\n", set("s", "X"),
            "[s]\nname = X\n# see name above\n#name_other = 1\n# names = x\n#name\n##name=1\n"),
      edits("another_section", "[s]\na = 1\n[t]\n#name = v\n", set("s", "X"),
            "[s]\na = 1\nname = X\n[t]\n#name = v\n"),
      edits("section_has_the_parameter", "[s]\n#name = 1\nname = 2\n", set("s", "X"),
            "[s]\n#name = 1\nname = X\n"),
      edits("indented_below_a_value_continues_it", "[s]\na = 1\n  # name = v\n", set("s", "X"),
            "[s]\na = 1\n  # name = v\nname = X\n"),
      // Under "ignoreindent" the indented comment reaches the document completed as a bare name
      // is; it still comments out no assignment.
      edits("indented_bare_name_comment", "[s]\n  verbose\n  #name\n",
            {"--ini-options=ignoreindent,uncomment", "--set", "a.ini", "s", "name"},
            "[s]\n  verbose\n  name\n  #name\n"),
      edits("option_absent", "[s]\na = 1\n#name = 1\n", {"--set", "a.ini", "s", "name", "X"},
            "[s]\na = 1\nname = X\n#name = 1\n"),
      fails("missing_under_existing", "[s]\n#name = 1\n",
            {option, "--existing", "--set", "a.ini", "s", "name", "X"},
            "Parameter not found: name\n"),

      edits("merge", "#g = 0\n[s]\n#k = 1\nb = 2\n", {option, "--merge", "a.ini"},
            "g = 1\n[s]\nk = m\nb = 3\n", "g = 1\n[s]\nk = m\nb = 3\n"),
      edits("list_set", "[s]\n#k = a\nb = 2\n", {option, "--list", "--set", "a.ini", "s", "k", "y"},
            "[s]\nk = y\nb = 2\n"),
      edits("list_set_on_the_sections_own", "[s]\n#k = a\nk = x\n",
            {option, "--list", "--set", "a.ini", "s", "k", "y"}, "[s]\n#k = a\nk = x, y\n"),
      edits("list_del_adds_nothing", "[s]\n#k = a\n",
            {option, "--list", "--del", "a.ini", "s", "k", "a"}, "[s]\n#k = a\n"),
  };
}

class Uncomment : public ::testing::TestWithParam<Case> {};
TEST_P(Uncomment, Runs) { check_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Set, Uncomment, ::testing::ValuesIn(uncomment_cases()), CaseName());

}  // namespace
}  // namespace brevaki::testing::uncomment_test
