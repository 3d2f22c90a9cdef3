/*
 * Checks the exact text that --set, and in a few rows --merge, leaves in an INI file, or the error
 * that stops the run. One table crosses each kind of target, present or missing, with four levels
 * of strictness about what must already exist. The other lists single situations such as global
 * parameters, bare names, spacing, indentation and line endings. Both end up as Case values that a
 * one-line parameterised body gives to check_case. Expected texts are compared down to blank lines
 * and spaces, so a change in layout shows up here first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/edit_cases.hpp"
#include "support/run_brevaki.hpp"

namespace brevaki::testing::set_test {
namespace {

// Builds the cases row by row, each row with four outcomes in a fixed order of growing strictness.
// The first two columns create whatever is missing, the third refuses a missing section, and the
// fourth also refuses a missing parameter. A row whose target already exists therefore repeats one
// outcome four times. The outcomes are matched by position, so swapping two of them changes what
// is expected without any compile error.
std::vector<Case> existing_table() {
  // Every row starts from this text: section "s" holds "k", section "t" is absent and no global
  // line exists. Several expected texts below spell out its content instead of deriving it, so a
  // change here has to be carried into them too.
  const std::string file = "[s]\nk = v\n";
  // The message names the section only, so the same outcome serves the rows with and without a
  // parameter.
  const Outcome missing_t = error("Section not found: t\n");
  std::vector<Case> all;
  // Captures by reference, which is sound because the lambda is used only inside this function,
  // while the starting text and the result vector are alive.
  const auto add = [&](const std::string& name, const std::vector<std::string>& words,
                       const std::array<Outcome, 4>& outcomes) {
    // One row expands into the cases by_existing makes for it. The loop variable is a non-const
    // reference so that std::move really takes the strings over; through a const reference the
    // same line would quietly copy them.
    for (Case& c : by_existing(name, file, words, outcomes)) all.push_back(std::move(c));
  };
  // The starting text already ends its last line, so the extra line feed is the blank line that
  // separates sections: "k = v", an empty line, "[t]", "n = x".
  const Outcome created_t = becomes(file + "\n[t]\nn = x\n");
  // Both the section and the parameter are missing here. The last column still expects the section
  // message, which fixes the order of the checks: section first, then parameter.
  add("section_missing_param_given", {"--set", "a.ini", "t", "n", "x"},
      {created_t, created_t, missing_t, missing_t});
  // Without a parameter the new section is just its header, with the same blank line above it.
  const Outcome created_empty_t = becomes(file + "\n[t]\n");
  add("section_missing_no_param", {"--set", "a.ini", "t"},
      {created_empty_t, created_empty_t, missing_t, missing_t});
  // Still a successful run: the request is already met, so the text must come back byte for byte,
  // even in the strictest column.
  const Outcome unchanged = becomes(file);
  add("section_exists_no_param", {"--set", "a.ini", "s"},
      {unchanged, unchanged, unchanged, unchanged});
  // A new parameter goes below the section's last one and is written with spaces around the
  // separator, as in the line above it.
  const Outcome added = becomes("[s]\nk = v\nn = x\n");
  // The section is there, so only the fourth column has something to refuse.
  add("param_missing", {"--set", "a.ini", "s", "n", "x"},
      {added, added, added, error("Parameter not found: n\n")});
  const Outcome replaced = becomes("[s]\nk = x\n");
  add("param_exists", {"--set", "a.ini", "s", "k", "x"}, {replaced, replaced, replaced, replaced});
  // "K" finds the line "k = v", and the line keeps its own spelling: the result is "k = x", not "K
  // = x", which is why the outcome of the row above can be reused.
  add("param_exists_other_case", {"--set", "a.ini", "s", "K", "x"},
      {replaced, replaced, replaced, replaced});
  // The global section exists in every column, under either of its names.
  const Outcome global_added = becomes("g = 1\n[s]\nk = v\n");
  // An empty section name means the lines above the first header. The new line lands directly
  // above "[s]" with no blank line between, unlike a newly created section.
  add("empty_section_param_missing", {"--set", "a.ini", "", "g", "1"},
      {global_added, global_added, global_added, error("Parameter not found: g\n")});
  // The same request spelled "DEFAULT" differs by one line: the header is written first, then "g =
  // 1" below it.
  const Outcome explicit_global_added = becomes("[DEFAULT]\ng = 1\n[s]\nk = v\n");
  add("DEFAULT_param_missing", {"--set", "a.ini", "DEFAULT", "g", "1"},
      {explicit_global_added, explicit_global_added, explicit_global_added,
       error("Parameter not found: g\n")});
  // With no header asked for and no parameter given there is nothing to write, so even the empty
  // name leaves the file as it was.
  add("empty_section_no_param", {"--set", "a.ini", ""},
      {unchanged, unchanged, unchanged, unchanged});
  // Naming "DEFAULT" with --set asks for the explicit header.
  const Outcome explicit_header = becomes("[DEFAULT]\n[s]\nk = v\n");
  // The header line is added in all four columns, the strictest included, because the section
  // counts as existing and only its written form is new.
  add("DEFAULT_no_param", {"--set", "a.ini", "DEFAULT"},
      {explicit_header, explicit_header, explicit_header, explicit_header});
  return all;
}

// A fixture of its own keeps the generated table apart from the handwritten cases; it needs no
// set-up, since a case carries all it depends on.
class SetExisting : public ::testing::TestWithParam<Case> {};
TEST_P(SetExisting, Runs) { check_case(GetParam()); }
// ValuesIn copies the cases, so the temporary vector may go away afterwards. Googletest accepts
// only letters, digits and underscores in the names a generator returns, and no duplicates within
// a suite, so keep row names to that form.
INSTANTIATE_TEST_SUITE_P(Set, SetExisting, ::testing::ValuesIn(existing_table()), CaseName());

// Shares the prefix "Set" with the suite above, which works because the fixture name is also part
// of the full test name.
class SetCases : public ::testing::TestWithParam<Case> {};
TEST_P(SetCases, Runs) { check_case(GetParam()); }

// The helpers edits and fails take name, starting text, arguments and then the resulting text or
// the message; a fifth argument to edits is the text to merge. Similar rows differ in one point.
// Adding "k" beside "a = 1" gives "a=1" and "k=v" under nospace, but leaves "a = 1" alone under
// nospaceedit. Under ignoreindent the section's indentation beats the typed one: "  n" below a
// tab-indented "k" gets a tab, while in an unindented section it keeps its two spaces. Only
// "DEFAULT" in capitals, or the empty name, is global; "Default" is an ordinary section.
INSTANTIATE_TEST_SUITE_P(
    Set, SetCases,
    ::testing::ValuesIn(std::vector<Case>{
        {.name = "missing_file_is_created",
         .args = {"--set", "a.ini", "s", "k", "v"},
         .after = Files{{"a.ini", "[s]\nk = v\n"}}},
        // A run that fails after it created the missing file takes the empty file away again.
        {.name = "missing_file_not_left_by_a_failed_run",
         .args = {"--list", "--set", "a.ini", "s", "k", ";x"},
         .status = 1,
         .err = "values should not start with ';' or have white space before a ';': ';x'\n",
         .after = Files{}},
        {.name = "missing_file_kept_by_a_run_that_changes_nothing",
         .args = {"--merge", "a.ini"},
         .after = Files{{"a.ini", ""}}},
        // A file that was there, empty, stays when a run fails.
        {.name = "empty_file_kept_by_a_failed_run",
         .before = {{"a.ini", ""}},
         .args = {"--list", "--set", "a.ini", "s", "k", ";x"},
         .status = 1,
         .err = "values should not start with ';' or have white space before a ';': ';x'\n"},
        edits("empty_file_global_parameter", "", {"--set", "a.ini", "", "g", "1"}, "g = 1\n"),
        edits("empty_file_explicit_global_parameter", "", {"--set", "a.ini", "DEFAULT", "g", "1"},
              "[DEFAULT]\ng = 1\n"),
        edits("global_parameter_goes_above_the_first_section", "# top\n[s]\nk = v\n",
              {"--set", "a.ini", "", "g", "1"}, "g = 1\n# top\n[s]\nk = v\n"),
        edits("global_parameter_joins_the_others", "a = 1\n\n[s]\nk = v\n",
              {"--set", "a.ini", "", "b", "2"}, "a = 1\nb = 2\n\n[s]\nk = v\n"),
        edits("explicit_header_stays", "[DEFAULT]\na = 1\n[s]\n", {"--set", "a.ini", "", "a", "2"},
              "[DEFAULT]\na = 2\n[s]\n"),
        // Global lines above the file's own "[DEFAULT]" line: that header serves, and no second
        // one is put above them.
        edits("own_DEFAULT_header_below_globals", "g = 0\n[DEFAULT]\nfoo = 1\n",
              {"--set", "a.ini", "DEFAULT", "foo", "2", "--set", "a.ini", "DEFAULT", "bar", "3"},
              "g = 0\n[DEFAULT]\nfoo = 2\nbar = 3\n"),
        edits("own_DEFAULT_header_below_globals_merged", "g = 0\n[DEFAULT]\nfoo = 1\n",
              {"--merge", "a.ini"}, "g = 0\n[DEFAULT]\nfoo = 2\n", "[DEFAULT]\nfoo = 2\n"),
        // Every new section stands one blank line below the text above it, also below another new
        // section and below a last line that had no line ending.
        edits("sections_created_in_order", "[s]\n",
              {"--set", "a.ini", "t", "a", "1", "--set", "a.ini", "u", "--set", "a.ini", "t", "b",
               "2"},
              "[s]\n\n[t]\na = 1\nb = 2\n\n[u]\n"),
        edits("section_after_file_without_final_newline", "[s]\nk = v",
              {"--set", "a.ini", "t", "n", "x"}, "[s]\nk = v\n\n[t]\nn = x\n"),
        edits("typed_indentation_of_a_section_spelled_default", "[s]\n  a = 1\n",
              {"--ini-options=ignoreindent", "--set", "a.ini", "Default", "  k", "v"},
              "[s]\n  a = 1\n\n[Default]\n  k = v\n"),
        // The section only inherits "k", so setting it there writes a new, indented line.
        edits("inherited_name_gets_the_section_indentation", "k = 0\n[s]\n  a = 1\n",
              {"--ini-options=ignoreindent", "--set", "a.ini", "s", "k", "5"},
              "k = 0\n[s]\n  a = 1\n  k = 5\n"),
        edits("value_keeps_separator_and_comment", "[s]\nk:v ; note\n",
              {"--set", "a.ini", "s", "k", "x y"}, "[s]\nk:x y ; note\n"),
        edits("value_with_line_feed", "[s]\nk = v\n", {"--set", "a.ini", "s", "k", "x\ny"},
              "[s]\nk = x\n y\n"),
        fails("second_operation_fails_nothing_written", "[s]\nk = v\n",
              {"--existing", "--set", "a.ini", "s", "k", "x", "--set", "a.ini", "s", "n", "y"},
              "Parameter not found: n\n"),

        // Sections spelled "default" in another letter case.
        edits("Default_section_is_created", "[s]\nk = v\n", {"--set", "a.ini", "Default", "a", "1"},
              "[s]\nk = v\n\n[Default]\na = 1\n"),
        edits("Default_section_second_operation", "[s]\nk = v\n",
              {"--set", "a.ini", "Default", "a", "1", "--set", "a.ini", "Default", "b", "2",
               "--set", "a.ini", "Default"},
              "[s]\nk = v\n\n[Default]\na = 1\nb = 2\n"),
        edits("default_and_DEFAULT_apart", "[s]\n",
              {"--set", "a.ini", "default", "a", "1", "--set", "a.ini", "", "a", "2"},
              "a = 2\n[s]\n\n[default]\na = 1\n"),
        edits("Default_section_already_in_file", "[Default]\na = 1\n",
              {"--set", "a.ini", "Default", "a", "2"}, "[Default]\na = 2\n"),
        fails("Default_section_missing_under_existing", "[s]\n",
              {"--existing=section", "--set", "a.ini", "Default", "a", "1"},
              "Section not found: Default\n"),

        // Parameters without a value.
        edits("no_value_new_parameter_is_empty", "[s]\nk = v\n", {"--set", "a.ini", "s", "n"},
              "[s]\nk = v\nn = \n"),
        edits("no_value_empties_existing", "[s]\nk = v\n", {"--set", "a.ini", "s", "k"},
              "[s]\nk = \n"),
        edits("no_value_new_parameter_is_bare_like_the_others", "[s]\nverbose\n",
              {"--set", "a.ini", "s", "debug"}, "[s]\nverbose\ndebug\n"),
        edits("no_value_leaves_bare_name", "[s]\nverbose\nk = v\n",
              {"--set", "a.ini", "s", "verbose"}, "[s]\nverbose\nk = v\n"),
        edits("value_for_bare_name", "[s]\nverbose\n", {"--set", "a.ini", "s", "verbose", "1"},
              "[s]\nverbose = 1\n"),
        edits("no_value_in_list_mode_empties_list", "[s]\nk = a, b\n",
              {"--list", "--set", "a.ini", "s", "k"}, "[s]\nk = \n"),

        // "nospace": new lines are tight; the lines read are tightened too.
        edits("nospace_new_parameter", "[s]\na=1\n",
              {"--ini-options=nospace", "--set", "a.ini", "s", "k", "v"}, "[s]\na=1\nk=v\n"),
        edits("nospace_tightens_lines_read", "[s]\na = 1\n",
              {"--ini-options=nospace", "--set", "a.ini", "s", "k", "v"}, "[s]\na=1\nk=v\n"),
        edits("nospace_bare_names", "[s]\nverbose\n",
              {"--ini-options=nospace", "--set", "a.ini", "s", "debug"}, "[s]\nverbose\ndebug\n"),
        edits("nospace_global_parameter", "[s]\n",
              {"--ini-options=nospace", "--set", "a.ini", "", "g", "1"}, "g=1\n[s]\n"),

        // "nospaceedit": the lines an edit writes are tight, every other line stays as it is.
        edits("nospaceedit_new_parameter", "[s]\na = 1\n",
              {"--ini-options=nospaceedit", "--set", "a.ini", "s", "k", "v"}, "[s]\na = 1\nk=v\n"),
        edits("nospaceedit_changed_value", "[s]\na = 1\nb : 2 ; note\nc = 3\n",
              {"--ini-options=nospaceedit", "--set", "a.ini", "s", "b", "5"},
              "[s]\na = 1\nb:5 ; note\nc = 3\n"),
        edits("nospaceedit_same_value_keeps_spacing", "[s]\na = 1\n",
              {"--ini-options=nospaceedit", "--set", "a.ini", "s", "a", "1"}, "[s]\na = 1\n"),
        edits("nospaceedit_bare_names", "[s]\nverbose\nx = 1\n",
              {"--ini-options=nospaceedit", "--set", "a.ini", "s", "debug", "--set", "a.ini", "s",
               "x", "2"},
              "[s]\nverbose\nx=2\ndebug\n"),
        edits("nospaceedit_value_for_bare_name", "[s]\nverbose\nx = 1\n",
              {"--ini-options=nospaceedit", "--set", "a.ini", "s", "verbose", "1"},
              "[s]\nverbose=1\nx = 1\n"),
        edits("nospaceedit_uncommented_line", "[s]\n# k = 1\na = 2\n",
              {"--ini-options=nospaceedit,uncomment", "--set", "a.ini", "s", "k", "5"},
              "[s]\nk=5\na = 2\n"),
        edits("nospaceedit_merged", "g = 1\n[s]\na = 1\nb = 2\n",
              {"--ini-options=nospaceedit", "--merge", "a.ini"},
              "g = 1\n[s]\na = 1\nb=3\nc=4\n", "[s]\nb = 3\nc = 4\n"),

        // "ignoreindent": new lines line up with their section.
        edits("indent_new_parameter_takes_section_indent", "[s]\n\tk = 1\n",
              {"--ini-options=ignoreindent", "--set", "a.ini", "s", "  n", "x"},
              "[s]\n\tk = 1\n\tn = x\n"),
        edits("indent_typed_indent_in_unindented_section", "[s]\nk = 1\n",
              {"--ini-options=ignoreindent", "--set", "a.ini", "s", "  n", "x"},
              "[s]\nk = 1\n  n = x\n"),
        edits("indent_existing_line_keeps_its_indent", "[s]\n    k = 1\n",
              {"--ini-options=ignoreindent", "--set", "a.ini", "s", "\tk", "2"},
              "[s]\n    k = 2\n"),
        edits("indent_section_header", "  [s]\n  k = 1\n",
              {"--ini-options=ignoreindent", "--set", "a.ini", "s", "n", "x"},
              "  [s]\n  k = 1\n  n = x\n"),
        edits("indent_new_section", "[s]\n",
              {"--ini-options=ignoreindent", "--set", "a.ini", "t", " n", "x", "--set", "a.ini",
               "t", "m", "y"},
              "[s]\n\n[t]\n n = x\n m = y\n"),
        edits("indent_windows_line_endings", "[s]\r\n  k = 1\r\n",
              {"--ini-options=ignoreindent", "--set", "a.ini", "s", "n", "x"},
              "[s]\r\n  k = 1\r\n  n = x\r\n"),
        edits("indent_bare_name", "[s]\n  verbose\n",
              {"--ini-options=ignoreindent", "--set", "a.ini", "s", "debug"},
              "[s]\n  verbose\n  debug\n"),
        // An empty value under "nospace": the marker stands right after "k=" and must still be
        // found and taken out.
        edits("indent_empty_value_nospace", " a = 1\n",
              {"--ini-options=nospace,ignoreindent", "--set", "a.ini", "", "x", ""},
              " a=1\n x=\n"),
        edits("indent_empty_value_nospace_in_section", "[s]\n\tk=1\n",
              {"--ini-options=nospace,ignoreindent", "--set", "a.ini", "s", "n", ""},
              "[s]\n\tk=1\n\tn=\n"),
        edits("indent_empty_value_space", "[s]\n  k = 1\n",
              {"--ini-options=space,ignoreindent", "--set", "a.ini", "s", "n", ""},
              "[s]\n  k = 1\n  n = \n"),
        edits("indent_empty_merged_value_nospace", "[s]\n  k=1\n",
              {"--ini-options=nospace,ignoreindent", "--merge", "a.ini"}, "[s]\n  k=1\n  n=\n",
              "[s]\nn =\n"),
        fails("indent_missing_param_named_as_typed", "[s]\n\tk = 1\n",
              {"--ini-options=ignoreindent", "--existing", "--set", "a.ini", "s", "  n", "x"},
              "Parameter not found:   n\n"),

        edits("windows_line_endings", "[s]\r\nk = 1\r\n", {"--set", "a.ini", "s", "n", "2"},
              "[s]\r\nk = 1\r\nn = 2\r\n"),
    }),
    CaseName());

}  // namespace
}  // namespace brevaki::testing::set_test
