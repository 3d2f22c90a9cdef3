/*
 * Runs command_del on documents loaded from strings and compares the resulting text, or the
 * failure it raises, with the expected string. A table crosses each kind of deletion with each
 * --existing setting, and two further tests cover emptying the global section. The fixture's
 * brevaki object serves all rows of the table, so each pass reloads the document and resets the
 * options and the removal flag before set_operation and the command.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "state/run_state.hpp"
#include "edit/edit_fixture_test.hpp"
#include "support/options.hpp"

namespace brevaki::command_del_test {
namespace {

using CommandDel = EditFixture;

// Section u follows s so that a deletion reaching too far would show, and l holds two items so
// that one can go while the parameter stays.
const std::string base = "[DEFAULT]\ng = 1\nh = 2\n[s]\nk = v\nl = a, b\n[u]\nx = 1\n";

struct Row {
  const char* name;
  Operation operation;
  // Turns list handling on, so that the operation's last word names one item of the value.
  bool list;
  // One outcome per --existing setting: absent, "file", "section", "param".
  std::array<std::string, 4> outcomes;
  // Expected at all four levels alike. Only deleting a named section as a whole sets it; emptying
  // DEFAULT does not.
  bool removed_section;
};

// A missing section is a failure from "section" upwards, a missing parameter only at "param";
// below that the text must stay as it was. Deleting n from s thus gives base three times, then
// "ParamNotFound s n". An item absent from an existing list fails at no level.
TEST_F(CommandDel, FollowsTheExistingSetting) {
  // The [DEFAULT] header stays, because the global parameters are deleted one by one and the
  // section itself is not.
  const std::string no_globals = "[DEFAULT]\n[s]\nk = v\nl = a, b\n[u]\nx = 1\n";
  const std::string without_s = "[DEFAULT]\ng = 1\nh = 2\n[u]\nx = 1\n";
  // Also the result of deleting "K", so parameter names match without regard to case.
  const std::string without_k = "[DEFAULT]\ng = 1\nh = 2\n[s]\nl = a, b\n[u]\nx = 1\n";
  // The separator goes with the item: "a, b" becomes "a".
  const std::string without_b = "[DEFAULT]\ng = 1\nh = 2\n[s]\nk = v\nl = a\n[u]\nx = 1\n";
  const std::string missing_t = "SectionNotFound t";
  for (const Row& row : std::vector<Row>{
           {"all global parameters",
            operation({"--del", "a.ini", "DEFAULT"}),
            false,
            {no_globals, no_globals, no_globals, no_globals},
            false},
           {"section missing, no parameter",
            operation({"--del", "a.ini", "t"}),
            false,
            {base, base, missing_t, missing_t},
            false},
           {"section exists, no parameter",
            operation({"--del", "a.ini", "s"}),
            false,
            {without_s, without_s, without_s, without_s},
            true},
           {"section missing, parameter given",
            operation({"--del", "a.ini", "t", "k"}),
            false,
            {base, base, missing_t, missing_t},
            false},
           {"section exists, parameter missing",
            operation({"--del", "a.ini", "s", "n"}),
            false,
            {base, base, base, "ParamNotFound s n"},
            false},
           {"parameter exists",
            operation({"--del", "a.ini", "s", "K"}),
            false,
            {without_k, without_k, without_k, without_k},
            false},
           {"global parameter missing",
            operation({"--del", "a.ini", "DEFAULT", "n"}),
            false,
            {base, base, base, "ParamNotFound DEFAULT n"},
            false},
           {"list item, section missing",
            operation({"--del", "a.ini", "t", "l", "b"}),
            true,
            {base, base, missing_t, missing_t},
            false},
           {"list item, parameter missing",
            operation({"--del", "a.ini", "s", "n", "b"}),
            true,
            {base, base, base, "ParamNotFound s n"},
            false},
           {"list item, parameter exists",
            operation({"--del", "a.ini", "s", "l", "b"}),
            true,
            {without_b, without_b, without_b, without_b},
            false},
           {"list item missing from the list",
            operation({"--del", "a.ini", "s", "l", "c"}),
            true,
            {base, base, base, base},
            false},
       }) {
    // The index ties the two arrays together, so existing_levels() has to keep the order of
    // outcomes: absent, file, section, param.
    for (std::size_t level = 0; level < existing_levels().size(); ++level) {
      SCOPED_TRACE(std::string(row.name) +
                   ", --existing=" + existing_levels()[level].name);
      // Loaded anew for each level, since the deletion at the previous level has already changed
      // the document.
      load(base);
      brevaki.existing = existing_levels()[level].existing;
      // command_del sets this flag but does not clear it, so a true left by the row that removes s
      // would spoil the next pass.
      brevaki.edits.removed_section = false;
      if (row.list)
        brevaki.list = ListSeparator{};
      else
        brevaki.list.reset();
      brevaki.set_operation(row.operation);
      // One string stands for either result, the document's text or the failure's name and
      // arguments.
      EXPECT_EQ(outcome([&] { brevaki.command_del(); }), row.outcomes[level]);
      // Checked after failures too: a missing section must leave the flag false.
      EXPECT_EQ(brevaki.edits.removed_section, row.removed_section);
    }
  }
}

// With no globals the deletion loop runs zero times, and that path has no check for a missing
// parameter, so even the strictest setting passes.
TEST_F(CommandDel, RemovingAllGlobalParametersOfNoneSucceeds) {
  load("[DEFAULT]\n[s]\nk = v\n");
  brevaki.existing = Existing::param;
  brevaki.set_operation(operation({"--del", "a.ini", "DEFAULT"}));
  EXPECT_EQ(outcome([&] { brevaki.command_del(); }), "[DEFAULT]\n[s]\nk = v\n");
}

// Several deletions in a row shift the lines that remain, and "  y" has to go along with b, whose
// value it continues.
TEST_F(CommandDel, RemovesEveryGlobalParameterWithItsContinuationLines) {
  load("[DEFAULT]\na = 1\nb = x\n  y\nc = 3\n[s]\nk = v\n");
  brevaki.set_operation(operation({"--del", "a.ini", "DEFAULT"}));
  brevaki.command_del();
  EXPECT_EQ(brevaki.document->serialize(), "[DEFAULT]\n[s]\nk = v\n");
  // Four lines above section s are gone, so this lookup shows that k is still found at its new
  // place.
  EXPECT_EQ(brevaki.document->get_value("s", "k"), "v");
}

}  // namespace
}  // namespace brevaki::command_del_test
