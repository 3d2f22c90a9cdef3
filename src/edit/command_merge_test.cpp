/*
 * Runs the merge command on documents built from text and compares the serialized result, or the
 * failure's name, with the expected string. The file is loaded with folded names and the merge
 * input with its letter case kept, then command_merge edits the first from the second. Settings
 * such as existing, section and list stay on the shared run state between merges, so tests that
 * loop set them again before each one.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "state/run_state.hpp"
#include "edit/edit_fixture_test.hpp"
#include "support/options.hpp"

namespace brevaki::command_merge_test {
namespace {

// What a bare name's missing value stands as in the document.

class CommandMerge : public EditFixture {
 protected:
  CommandMerge() { brevaki.set_operation(operation({"--merge", "a.ini"})); }

  // Both documents are loaded afresh, so a second call in one test does not see the first one's
  // edits. A failure other than the two that outcome catches escapes and fails the test.
  std::string merge(const std::string& file, const std::string& input) {
    load(file);
    load_merge_input(input);
    return outcome([&] { brevaki.command_merge(); });
  }
};

struct Row {
  const char* name;
  std::string input;
  // One outcome per --existing setting: absent, "file", "section", "param".
  std::array<std::string, 4> outcomes;
};

// The input's K finds the file's k, whose spelling stays. Under "param" a missing parameter is
// passed over and the file stays as it was, where set_name_value called directly raises
// ParamNotFound.
TEST_F(CommandMerge, FollowsTheExistingSetting) {
  const std::string file = "[DEFAULT]\ng = 1\n[s]\nk = v\n";
  const std::string replaced = "[DEFAULT]\ng = 2\n[s]\nk = x\n";
  const std::string added = "[DEFAULT]\ng = 1\n[s]\nk = v\nn = y\n";
  const std::string created = file + "\n[t]\nz = 1\n";
  const std::string created_empty = file + "\n[e]\n";
  for (const Row& row : std::vector<Row>{
           {"parameters exist",
            "[DEFAULT]\ng = 2\n[s]\nK = x\n",
            {replaced, replaced, replaced, replaced}},
           {"parameter missing", "[DEFAULT]\n[s]\nn = y\n", {added, added, added, file}},
           {"section missing",
            "[DEFAULT]\n[t]\nz = 1\n",
            {created, created, "SectionNotFound t", "SectionNotFound t"}},
           {"empty section missing",
            "[DEFAULT]\n[e]\n",
            {created_empty, created_empty, "SectionNotFound e", "SectionNotFound e"}},
           {"empty section exists", "[DEFAULT]\n[s]\n", {file, file, file, file}},
           {"empty input", "[DEFAULT]\n", {file, file, file, file}},
       }) {
    // The index picks both the setting and its outcome column, so the two must keep the same
    // order.
    for (std::size_t level = 0; level < existing_levels().size(); ++level) {
      SCOPED_TRACE(std::string(row.name) +
                   ", --existing=" + existing_levels()[level].name);
      brevaki.existing = existing_levels()[level].existing;
      EXPECT_EQ(merge(file, row.input), row.outcomes[level]);
    }
  }
}

// In [s], g = 1 equals the input's global and is left out, while h = 3 differs from the global 2
// and is written.
TEST_F(CommandMerge, LeavesOutValuesInheritedFromTheInputsGlobals) {
  EXPECT_EQ(
      merge("[DEFAULT]\n[s]\n[t]\n", "[DEFAULT]\ng = 1\nh = 2\n[s]\ng = 1\nh = 3\na = 4\n[t]\n"),
      "[DEFAULT]\ng = 1\nh = 2\n[s]\nh = 3\na = 4\n[t]\n");
}

TEST_F(CommandMerge, SectionWithOnlyInheritedValuesIsCreatedEmpty) {
  EXPECT_EQ(merge("[DEFAULT]\n", "[DEFAULT]\ng = 1\n[s]\ng = 1\n"), "[DEFAULT]\ng = 1\n\n[s]\n");
}

// The existing [b] keeps its place; [c] and [a] are appended in the order the input names them.
TEST_F(CommandMerge, MergesSectionsInInputOrderIntoSectionsCreatedOnTheWay) {
  EXPECT_EQ(merge("[DEFAULT]\n[b]\n", "[c]\nx = 1\n[b]\ny = 2\n[a]\n"),
            "[DEFAULT]\n[b]\ny = 2\n\n[c]\nx = 1\n\n[a]\n");
}

TEST_F(CommandMerge, KeepsTheInputsLetterCaseForNewNames) {
  EXPECT_EQ(merge("[DEFAULT]\n[s]\nname = 1\n", "[s]\nNAME = 2\nOther = 3\n"),
            "[DEFAULT]\n[s]\nname = 2\nOther = 3\n");
}

// The input's globals go into the target as well. k is set to 2 and then 3 on its old line; g and
// n are appended, and [empty] leaves no trace.
TEST_F(CommandMerge, TargetSectionTakesEveryItemLastValueWins) {
  brevaki.section = "s";
  EXPECT_EQ(merge("[DEFAULT]\n[s]\nk = v\n",
                  "[DEFAULT]\ng = 1\n[a]\nk = 2\n[b]\nk = 3\nn = 4\n[empty]\n"),
            "[DEFAULT]\n[s]\nk = 3\ng = 1\nn = 4\n");
}

TEST_F(CommandMerge, MissingTargetSection) {
  const std::string file = "[DEFAULT]\n[s]\n";
  const std::string input = "[a]\nk = 1\n";
  for (std::size_t level = 0; level < existing_levels().size(); ++level) {
    SCOPED_TRACE(existing_levels()[level].name);
    brevaki.existing = existing_levels()[level].existing;
    brevaki.section = "t";
    // Levels 2 and 3 are "section" and "param", which both demand an existing section.
    const bool strict = level >= 2;
    EXPECT_EQ(merge(file, input), strict ? "SectionNotFound t" : file + "\n[t]\nk = 1\n");
    // Nothing to merge: the target is not even created.
    EXPECT_EQ(merge(file, "[DEFAULT]\n[a]\n"), file);
  }
}

TEST_F(CommandMerge, MissingSectionIsReportedAtItsTurn) {
  brevaki.existing = Existing::section;
  load("[DEFAULT]\n[s]\nk = v\n");
  load_merge_input("[DEFAULT]\ng = 1\n[s]\nk = x\n[t]\nz = 1\n[s2]\n");
  // outcome returns the failure in place of the text, so the document is read separately below.
  EXPECT_EQ(outcome([&] { brevaki.command_merge(); }), "SectionNotFound t");
  // The earlier sections were merged into the document; the run ends before write-back.
  EXPECT_EQ(brevaki.document->serialize(), "[DEFAULT]\ng = 1\n[s]\nk = x\n");
}

TEST_F(CommandMerge, AddsToListsInListMode) {
  brevaki.list = ListSeparator{};
  EXPECT_EQ(merge("[DEFAULT]\n[s]\nk = a, b\n", "[s]\nk = c\nn = x\n"),
            "[DEFAULT]\n[s]\nk = a, b, c\nn = x\n");
}

// A name that a merge section holds twice is merged once, with its last value: as a list item
// the first value would otherwise be added too.
TEST_F(CommandMerge, RepeatedNameIsMergedOnceWithItsLastValue) {
  // List mode makes a double merge visible: adding both values would give "a, b, c", while plain
  // replacement would end in c either way.
  brevaki.list = ListSeparator{};
  EXPECT_EQ(merge("[DEFAULT]\n[s]\nk = a\n", "[s]\nk = b\nn = 1\n[t]\n[s]\nk = c\n"),
            "[DEFAULT]\n[s]\nk = a, c\nn = 1\n\n[t]\n");
}

TEST_F(CommandMerge, BareNameReplacesAValueLine) {
  // Loading from text leaves this flag alone, so it is set by hand; choose_write needs it to write
  // the colon line afresh as a name alone.
  brevaki.loaded.bare_names = true;
  EXPECT_EQ(merge("[DEFAULT]\n[s]\nverbose: 1\nx = 2\n",
                  "[s]\nverbose\nnew\n"),
            "[DEFAULT]\n[s]\nverbose\nx = 2\nnew\n");
}

}  // namespace
}  // namespace brevaki::command_merge_test
