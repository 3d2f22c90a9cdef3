/*
 * Runs --merge on an INI file and states, for each case, the file text or the error that must
 * result. Two tables feed it: existing_table() pairs one input with four outcomes and lets
 * by_existing turn each row into cases, while the second list spells out single cases for
 * formatting, a named target section and names without a delimiter. Both hand their cases to
 * check_case, so a new behaviour is covered by adding a row, not a test body.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/edit_cases.hpp"
#include "support/run_brevaki.hpp"

namespace brevaki::testing::merge_test {
namespace {

// Many expected texts below write this text out with an edit already made, such as "[s]\nk = v\nn
// = y\n", so a change here has to be carried into them by hand.
const std::string file = "[s]\nk = v\n";

// The four outcomes of a row run from the loosest setting to the strictest, as the rows show: the
// first two let the merge add sections and parameters, the third adds parameters only to sections
// the file has, and the fourth changes only parameters that exist already. An outcome put in the
// wrong column therefore tests a different rule.
std::vector<Case> existing_table() {
  const Outcome unchanged = becomes(file);
  std::vector<Case> all;
  // A row gives its input ahead of the outcomes, whereas by_existing takes the outcomes first and
  // the input last.
  const auto add = [&](const std::string& name, const std::string& input,
                       const std::array<Outcome, 4>& outcomes) {
    for (Case& c : by_existing(name, file, {"--merge", "a.ini"}, outcomes, input)) {
      all.push_back(std::move(c));
    }
  };
  const Outcome replaced = becomes("[s]\nk = x\n");
  add("param_exists", "[s]\nk = x\n", {replaced, replaced, replaced, replaced});
  // Under the strictest setting a missing parameter is skipped without an error, unlike a missing
  // section in the rows below.
  const Outcome added = becomes("[s]\nk = v\nn = y\n");
  add("param_missing", "[s]\nn = y\n", {added, added, added, unchanged});
  // A created section is set off by a blank line. The input also changes k, which exists, so the
  // two strict columns show that one missing section fails a merge that has other work it could
  // do.
  const Outcome created = becomes("[s]\nk = x\n\n[t]\nz = 1\n");
  const Outcome missing_t = error("Section not found: t\n");
  add("section_missing", "[s]\nk = x\n[t]\nz = 1\n", {created, created, missing_t, missing_t});
  // A header with no parameters still counts as a request for the section: it is created, or
  // reported as missing, just like one with content.
  const Outcome created_empty = becomes(file + "\n[e]\n");
  const Outcome missing_e = error("Section not found: e\n");
  add("empty_section_missing", "[e]\n", {created_empty, created_empty, missing_e, missing_e});
  add("empty_section_exists", "[s]\n", {unchanged, unchanged, unchanged, unchanged});
  // Global parameters under an explicit header in the input bring the header into the file, unless
  // --existing holds the merge to what the file has.
  const Outcome with_header = becomes("[DEFAULT]\ng = 1\n[s]\nk = v\n");
  // In the third column g is still added, since the global part needs no creating, but the header
  // is not. In the fourth g itself is missing from the file, so nothing changes.
  const Outcome without_header = becomes("g = 1\n[s]\nk = v\n");
  add("explicit_DEFAULT_header", "[DEFAULT]\ng = 1\n",
      {with_header, with_header, without_header, unchanged});
  add("implicit_globals", "g = 1\n", {without_header, without_header, without_header, unchanged});
  return all;
}

class MergeExisting : public ::testing::TestWithParam<Case> {};
TEST_P(MergeExisting, Runs) { check_case(GetParam()); }
// gtest needs the generated names to be unique within a suite and made of letters, digits and
// underscores, which limits what a case may be called.
INSTANTIATE_TEST_SUITE_P(Merge, MergeExisting, ::testing::ValuesIn(existing_table()), CaseName());

class MergeCases : public ::testing::TestWithParam<Case> {};
TEST_P(MergeCases, Runs) { check_case(GetParam()); }

// In edits() the expected text comes before the input; fails() has the error message in that
// place. For inherited_globals_left_out, the input's g = 1 in [a] repeats the global g and is
// dropped, while h = 3 differs from the global h = 2 and is kept. For target_section, k is 2 and
// then 3, so s ends with k = 3 on its old line, and g and n follow in input order. A target
// section is created only if there is a parameter to put in it, whereas without a target an empty
// [e] is created.
INSTANTIATE_TEST_SUITE_P(
    Merge, MergeCases,
    ::testing::ValuesIn(std::vector<Case>{
        {.name = "missing_file_is_created",
         .args = {"--merge", "a.ini"},
         .input = "[s]\nk = v\n",
         .after = Files{{"a.ini", "[s]\nk = v\n"}}},
        edits("explicit_DEFAULT_header_over_globals", "g = 0\n[s]\n", {"--merge", "a.ini"},
              "[DEFAULT]\ng = 1\n[s]\n", "[DEFAULT]\ng = 1\n"),
        edits("explicit_DEFAULT_header_in_file", "[DEFAULT]\ng = 0\n[s]\n", {"--merge", "a.ini"},
              "[DEFAULT]\ng = 1\nh = 2\n[s]\n", "g = 1\nh = 2\n"),
        edits("inherited_globals_left_out", "[a]\n", {"--merge", "a.ini"},
              "g = 1\nh = 2\n[a]\nh = 3\n", "g = 1\nh = 2\n[a]\ng = 1\nh = 3\n"),
        edits("sections_created_in_input_order", file, {"--merge", "a.ini"},
              "[s]\nk = v\n\n[u]\nb = 2\n\n[t]\na = 1\n\n[e]\n", "[u]\nb = 2\n[t]\na = 1\n[e]\n"),
        edits("letter_case_of_new_names_kept", "[s]\nName = 1\n", {"--merge", "a.ini"},
              "[s]\nName = 2\nOther = 3\n", "[s]\nNAME = 2\nOther = 3\n"),
        edits("continuation_lines", file, {"--merge", "a.ini"}, "[s]\nk = a\n b\n",
              "[s]\nk = a\n  b\n"),
        edits("windows_line_endings_in_input", file, {"--merge", "a.ini"}, "[s]\nk = v\nn = 1\n",
              "[s]\r\nn = 1\r\n"),
        edits("windows_line_endings_in_file", "[s]\r\nk = v\r\n", {"--merge", "a.ini"},
              "[s]\r\nk = v\r\nn = 1\r\n\r\n[t]\r\nz = 2\r\n", "[s]\nn = 1\n[t]\nz = 2\n"),
        edits("Default_section", file, {"--merge", "a.ini"}, "[s]\nk = v\n\n[Default]\na = 1\n",
              "[Default]\na = 1\n"),
        edits("list_mode_adds_items", "[s]\nk = a, b\n", {"--list", "--merge", "a.ini"},
              "[s]\nk = a, b, c\nn = x\n", "[s]\nk = c\nn = x\n"),
        edits("indented_file", "[s]\n\tk = v\n", {"--ini-options=ignoreindent", "--merge", "a.ini"},
              "[s]\n\tk = x\n\tn = y\n", "[s]\nk = x\nn = y\n"),
        edits("sectionspace", "[s]\nk = v\n[t]\n",
              {"--ini-options=sectionspace", "--merge", "a.ini"},
              "[s]\nk = v\n\n[t]\n\n[u]\na = 1\n", "[u]\na = 1\n"),

        // A target section named on the command line takes every item; the last value wins.
        edits("target_section", file, {"--merge", "a.ini", "s"}, "[s]\nk = 3\ng = 1\nn = 4\n",
              "g = 1\n[a]\nk = 2\n[b]\nk = 3\nn = 4\n[empty]\n"),
        edits("target_section_explicit_DEFAULT_header_in_input", file, {"--merge", "a.ini", "s"},
              "[DEFAULT]\n[s]\nk = v\ng = 1\n", "[DEFAULT]\ng = 1\n"),
        edits("target_section_missing_is_created", file, {"--merge", "a.ini", "t"},
              "[s]\nk = v\n\n[t]\nk = 1\n", "[a]\nk = 1\n"),
        fails("target_section_missing_under_existing", file,
              {"--existing=section", "--merge", "a.ini", "t"}, "Section not found: t\n",
              "[a]\nk = 1\n"),
        edits("target_section_missing_nothing_to_merge", file, {"--merge", "a.ini", "t"}, file,
              "[a]\n[b]\n"),
        edits("target_section_existing_param", file, {"--existing", "--merge", "a.ini", "s"},
              "[s]\nk = 2\n", "[a]\nk = 2\nn = 3\n"),

        // Lines without a delimiter in the input stay bare names in the file.
        edits("bare_name_new", file, {"--merge", "a.ini"}, "[s]\nk = v\ndebug\n", "[s]\ndebug\n"),
        edits("bare_name_over_tight_line", "[s]\nverbose=1\nx = 2\n", {"--merge", "a.ini"},
              "[s]\nverbose\nx = 2\n", "[s]\nverbose\n"),
        edits("bare_name_over_colon_line", "[s]\nverbose: 1\n", {"--merge", "a.ini"},
              "[s]\nverbose\n", "[s]\nverbose\n"),
        edits("bare_name_over_spaced_line", "[s]\nverbose = 1\nx = 2\n", {"--merge", "a.ini"},
              "[s]\nverbose\nx = 2\n", "[s]\nverbose\n"),
        edits("bare_name_over_bare_name", "[s]\nverbose\nx = 2\n", {"--merge", "a.ini"},
              "[s]\nverbose\nx = 2\n", "[s]\nverbose\n"),
        edits("bare_name_global", "v: 1\ng = 2\n[s]\n", {"--merge", "a.ini"}, "v\ng = 2\n[s]\n",
              "v\n"),
        edits("bare_name_nospace", "[s]\nverbose = 1\n",
              {"--ini-options=nospace", "--merge", "a.ini"}, "[s]\nverbose\n", "[s]\nverbose\n"),
        edits("bare_name_indented", "[s]\n  verbose: 1\n  x = 2\n",
              {"--ini-options=ignoreindent", "--merge", "a.ini"}, "[s]\n  verbose\n  x = 2\n",
              "[s]\nverbose\n"),
        edits("value_over_bare_name", "[s]\nverbose\n", {"--merge", "a.ini"}, "[s]\nverbose = 1\n",
              "[s]\nverbose = 1\n"),
    }),
    CaseName());

}  // namespace
}  // namespace brevaki::testing::merge_test
