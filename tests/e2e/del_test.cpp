/*
 * Runs deletions end to end: each test row gives an a.ini text and a command line, and checks the
 * file text that remains or the failure message. One suite takes its rows from existing_table,
 * which crosses twelve removals with four --existing settings. The other suite takes rows written
 * out by hand, for header forms, line ends, blank lines and list items. Rows built through edits()
 * ask for a second run that must leave the file as the first left it, so an expected text has to
 * be stable under its own deletion.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/edit_cases.hpp"
#include "support/run_brevaki.hpp"

namespace brevaki::testing::del_test {
namespace {

// Twelve add calls times four settings give 48 cases, all starting from the same text. Sharing one
// text means that a change to it must be carried into each expected result below.
std::vector<Case> existing_table() {
  // Section t and parameter n are absent on purpose, as the missing names of the rows below. The
  // [u] section after [s] shows that a removal stops at the next header.
  const std::string file = "g = 1\n\n[s]\nk = v\nl = a, b\n\n[u]\nx = 1\n";
  const Outcome unchanged = becomes(file);
  // An error outcome leaves `after` empty, and by_existing turns that into a case that expects
  // status 1 and this exact message.
  const Outcome missing_t = error("Section not found: t\n");
  const Outcome missing_n = error("Parameter not found: n\n");
  std::vector<Case> all;
  // The four outcomes go by position: no option, --existing=file, --existing=section, bare
  // --existing. Swapping two entries pairs a setting with the wrong expectation without any
  // complaint from the compiler.
  const auto add = [&](const std::string& name, const std::vector<std::string>& words,
                       const std::array<Outcome, 4>& outcomes) {
    // The loop keeps the returned vector alive until it ends, so each case can be changed and
    // moved through a non-const reference.
    for (Case& c : by_existing(name, file, words, outcomes)) {
      // Once the item is gone, --existing fails the same removal: such a run is checked once.
      const bool requires_existing =
          c.args.front() == "--existing=section" || c.args.front() == "--existing";
      // Cases that expect the starting text keep their two runs, such as param_missing under
      // --existing=section. A changed file under either strict setting gets one run: after s is
      // deleted, a repeat with --existing=section would stop at "Section not found: s". The check
      // reads the first argument because by_existing inserts the option in front.
      if (requires_existing && c.after != Files{{"a.ini", file}}) c.runs = Runs::once;
      // The move must stay the last use of c, since its strings may be empty afterwards.
      all.push_back(std::move(c));
    }
  };
  // The header that loading put in front goes with the blank line after it.
  const Outcome no_globals = becomes("[s]\nk = v\nl = a, b\n\n[u]\nx = 1\n");
  add("all_globals_empty_section", {"--del", "a.ini", ""},
      {no_globals, no_globals, no_globals, no_globals});
  add("all_globals_DEFAULT", {"--del", "a.ini", "DEFAULT"},
      {no_globals, no_globals, no_globals, no_globals});
  // Bare --existing demands the section as well as the parameter, so both strict settings report t
  // even though no parameter was named.
  add("section_missing_no_param", {"--del", "a.ini", "t"},
      {unchanged, unchanged, missing_t, missing_t});
  // The text has a blank line before [s] and another before [u]. One goes with the section and one
  // stays, so the neighbours keep a single blank line between them.
  const Outcome without_s = becomes("g = 1\n\n[u]\nx = 1\n");
  add("section_exists_no_param", {"--del", "a.ini", "s"},
      {without_s, without_s, without_s, without_s});
  // The section is looked for before the parameter: the message names t, not k.
  add("section_missing_param_given", {"--del", "a.ini", "t", "k"},
      {unchanged, unchanged, missing_t, missing_t});
  // Section s exists, so --existing=section is satisfied and only the bare option objects to n.
  add("param_missing", {"--del", "a.ini", "s", "n"}, {unchanged, unchanged, unchanged, missing_n});
  const Outcome without_k = becomes("g = 1\n\n[s]\nl = a, b\n\n[u]\nx = 1\n");
  add("param_exists", {"--del", "a.ini", "s", "k"}, {without_k, without_k, without_k, without_k});
  // Parameter names match whatever their letter case, so K removes the line written as k, even
  // under the strictest setting.
  add("param_exists_other_case", {"--del", "a.ini", "s", "K"},
      {without_k, without_k, without_k, without_k});
  add("global_param_missing", {"--del", "a.ini", "", "n"},
      {unchanged, unchanged, unchanged, missing_n});
  add("list_item_section_missing", {"--list", "--del", "a.ini", "t", "l", "b"},
      {unchanged, unchanged, missing_t, missing_t});
  // The parameter itself is missing here, not just the item. The outcomes equal those of
  // param_missing, and no empty n is written.
  add("list_item_param_missing", {"--list", "--del", "a.ini", "s", "n", "b"},
      {unchanged, unchanged, unchanged, missing_n});
  // The separator goes with the item: "a, b" becomes "a", without a trailing comma.
  const Outcome without_b = becomes("g = 1\n\n[s]\nk = v\nl = a\n\n[u]\nx = 1\n");
  add("list_item_exists", {"--list", "--del", "a.ini", "s", "l", "b"},
      {without_b, without_b, without_b, without_b});
  return all;
}

// A suite of its own keeps the generated table apart from the handwritten one. Both can then be
// instantiated under the prefix Del without their test names colliding.
class DelExisting : public ::testing::TestWithParam<Case> {};
TEST_P(DelExisting, Runs) { check_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Del, DelExisting, ::testing::ValuesIn(existing_table()), CaseName());

class DelCases : public ::testing::TestWithParam<Case> {};
TEST_P(DelCases, Runs) { check_case(GetParam()); }

// Expected texts pin down details that are easy to disturb. Deleting the last section also takes
// the blank line above it, while a middle one leaves a single blank line. Files with lone "\r"
// line ends come out with "\r\n" on their last line. Removing an absent item still rewrites the
// list, so "a ,b" becomes "a, b", and removing the only item keeps the parameter as "l = ". A
// deletion alone creates no file, but a --set in the same run does.
INSTANTIATE_TEST_SUITE_P(
    Del, DelCases,
    ::testing::ValuesIn(std::vector<Case>{
        {.name = "missing_file_is_not_created",
         .args = {"--del", "a.ini", "s", "k"},
         .after = Files{}},
        edits("global_param", "g = 1\nh = 2\n[s]\n", {"--del", "a.ini", "", "g"}, "h = 2\n[s]\n"),
        edits("all_globals_with_explicit_header", "[DEFAULT]\ng = 1\n[s]\nk = v\n",
              {"--del", "a.ini", ""}, "[s]\nk = v\n"),
        // The header goes whatever ends its line.
        edits("all_globals_with_explicit_header_crlf", "[DEFAULT]\r\ng = 1\r\n[s]\r\nk = v\r\n",
              {"--del", "a.ini", ""}, "[s]\r\nk = v\r\n"),
        edits("all_globals_with_explicit_header_lone_cr", "[DEFAULT]\rg = 1\r[s]\rk = v\r",
              {"--del", "a.ini", ""}, "[s]\rk = v\r\n"),
        edits("all_globals_with_explicit_header_later_crlf",
              "[s]\r\nk = v\r\n[DEFAULT]\r\ng = 1\r\n", {"--del", "a.ini", ""},
              "[s]\r\nk = v\r\n"),
        // Globals above the file's own header, and under it: both go, and so does the header.
        edits("all_globals_above_and_under_explicit_header",
              "g = 1\n[DEFAULT]\nh = 2\n[s]\nk = v\n", {"--del", "a.ini", "DEFAULT"},
              "[s]\nk = v\n"),
        edits("all_globals_above_and_under_explicit_header_blank_lines",
              "g = 1\n\n[DEFAULT]\n\nh = 2\n\n[s]\nk = v\n", {"--del", "a.ini", ""},
              "\n[s]\nk = v\n"),
        edits("all_globals_above_and_under_explicit_header_blank_lines_crlf",
              "g = 1\r\n\r\n[DEFAULT]\r\n\r\nh = 2\r\n\r\n[s]\r\nk = v\r\n",
              {"--del", "a.ini", ""}, "\r\n[s]\r\nk = v\r\n"),
        edits("all_globals_under_two_explicit_headers",
              "[DEFAULT]\na = 1\n[DEFAULT]\nb = 2\n[s]\nk = v\n", {"--del", "a.ini", "DEFAULT"},
              "[s]\nk = v\n"),
        edits("all_globals_of_none", "[s]\nk = v\n", {"--existing", "--del", "a.ini", "DEFAULT"},
              "[s]\nk = v\n"),
        edits("all_globals_then_a_set", "g = 1\n[s]\n",
              {"--del", "a.ini", "", "--set", "a.ini", "", "h", "2"}, "h = 2\n[s]\n"),
        edits("param_with_continuation_lines", "[s]\nk = a\n  b\n  c\nl = 1\n",
              {"--del", "a.ini", "s", "k"}, "[s]\nl = 1\n"),
        edits("bare_name", "[s]\nverbose\nk = 1\n", {"--del", "a.ini", "s", "verbose"},
              "[s]\nk = 1\n"),
        edits("indented_param", "[s]\n  k = 1\n  l = 2\n",
              {"--ini-options=ignoreindent", "--del", "a.ini", "s", "k"}, "[s]\n  l = 2\n"),
        edits("set_and_del_mixed", "[s]\nk = v\n",
              {"--set", "a.ini", "s", "n", "1", "--del", "a.ini", "s", "k"}, "[s]\nn = 1\n"),
        {.name = "missing_file_is_created_with_set_in_the_run",
         .args = {"--del", "a.ini", "s", "k", "--set", "a.ini", "s", "n", "1"},
         .after = Files{{"a.ini", "[s]\nn = 1\n"}}},

        // Whole sections, and the blank lines they leave.
        edits("middle_section", "[s]\nk = 1\n\n[t]\nx = 1\n\n[u]\ny = 2\n", {"--del", "a.ini", "t"},
              "[s]\nk = 1\n\n[u]\ny = 2\n"),
        edits("last_section", "[s]\nk = 1\n\n[t]\nx = 1\n", {"--del", "a.ini", "t"},
              "[s]\nk = 1\n"),
        edits("first_section", "[s]\nk = 1\n\n[t]\nx = 1\n", {"--del", "a.ini", "s"},
              "[t]\nx = 1\n"),
        edits("two_sections", "[s]\nk = 1\n\n[t]\nx = 1\n\n[u]\ny = 2\n\n[v]\n",
              {"--del", "a.ini", "t", "--del", "a.ini", "u"}, "[s]\nk = 1\n\n[v]\n"),
        edits("only_section", "[s]\nk = 1\n", {"--del", "a.ini", "s"}, ""),
        edits("section_after_globals", "g = 1\n\n[s]\nk = 1\n", {"--del", "a.ini", "s"}, "g = 1\n"),
        edits("section_with_sectionspace", "[s]\nk = 1\n[t]\nx = 1\n[u]\ny = 2\n",
              {"--ini-options=sectionspace", "--del", "a.ini", "t"}, "[s]\nk = 1\n\n[u]\ny = 2\n"),
        // A lone "\r" ends a line: the blank line before a header is one too, in one run.
        edits("section_with_sectionspace_lone_cr", "[s]\rk = 1\r[t]\rx = 1\r[u]\ry = 2\r",
              {"--ini-options=sectionspace", "--del", "a.ini", "t"},
              "[s]\rk = 1\r\r[u]\ry = 2\r\n"),
        // The first line of a Windows text gets "\r\n"; the blank line made below it keeps its "\r".
        edits("global_with_sectionspace_lone_cr_comes_first", "g = 1\r\n# c\r[s]\r\nk = 1\r\n",
              {"--ini-options=sectionspace", "--del", "a.ini", "", "g"},
              "# c\r\n\r[s]\r\nk = 1\r\n"),
        edits("section_spaced_lines_elsewhere_kept", "[s]\nk = 1\n\n\nl = 2\n\n[t]\nx = 1\n",
              {"--del", "a.ini", "t"}, "[s]\nk = 1\n\n\nl = 2\n"),

        // List items.
        edits("list_item_missing_rewrites_joined_form", "[s]\nl = a ,b\n",
              {"--list", "--del", "a.ini", "s", "l", "x"}, "[s]\nl = a, b\n"),
        edits("list_only_item", "[s]\nl = a\n", {"--list", "--del", "a.ini", "s", "l", "a"},
              "[s]\nl = \n"),
        edits("list_item_is_trimmed", "[s]\nl = a, b\n",
              {"--list", "--del", "a.ini", "s", "l", " b"}, "[s]\nl = a\n"),
        edits("list_item_of_global", "l = a b c\n[s]\n",
              {"--list", "--list-sep=", "--del", "a.ini", "", "l", "b"}, "l = a c\n[s]\n"),
    }),
    CaseName());

}  // namespace
}  // namespace brevaki::testing::del_test
