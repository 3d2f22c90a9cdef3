/*
 * Drives set_name_value, and command_set once, against documents loaded from text, and compares
 * the serialized document or the name of the failure raised. Each call first makes sure of the
 * section, then looks the parameter up and lets choose_write decide what is written. The tests
 * steer that decision through the run state: mode, existing, list, the bare-name flag and
 * ignoreindent. That state and the document outlive a call, so tables load the text again for each
 * case, while other tests build on the edits of earlier calls.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "state/run_state.hpp"
#include "edit/edit_fixture_test.hpp"
#include "support/options.hpp"

namespace brevaki::command_set_test {
namespace {

using SetNameValue = EditFixture;

// [s] owns k and sees g through [DEFAULT], so one text serves for own, inherited and missing
// parameters.
const std::string base = "[DEFAULT]\ng = 1\n[s]\nk = v\n";

struct Row {
  const char* name;
  std::string section;
  // Absent means that the call is about the section alone: it is created if need be and no
  // parameter is touched.
  std::optional<std::string> param;
  std::optional<std::string> value;
  // One outcome per --existing setting: absent, "file", "section", "param".
  std::array<std::string, 4> outcomes;
};

// The section is checked before the parameter, so a missing section under "param" gives
// SectionNotFound and not ParamNotFound. With the section there, "param" refuses a name only if
// the lookup finds no value at all, own or inherited.
TEST_F(SetNameValue, FollowsTheExistingSetting) {
  const std::string created_t = base + "\n[t]\n";
  const std::string in_s = "[DEFAULT]\ng = 1\n[s]\nk = v\nn = x\n";
  const std::string in_default = "[DEFAULT]\ng = 1\nn = x\n[s]\nk = v\n";
  for (const Row& row : std::vector<Row>{
           {"section missing, parameter given",
            "t",
            "n",
            "x",
            {created_t + "n = x\n", created_t + "n = x\n", "SectionNotFound t",
             "SectionNotFound t"}},
           {"section missing, no parameter",
            "t",
            std::nullopt,
            std::nullopt,
            {created_t, created_t, "SectionNotFound t", "SectionNotFound t"}},
           {"section exists, no parameter",
            "s",
            std::nullopt,
            std::nullopt,
            {base, base, base, base}},
           {"section exists, parameter missing",
            "s",
            "n",
            "x",
            {in_s, in_s, in_s, "ParamNotFound s n"}},
           {"section and parameter exist",
            "s",
            "k",
            "x",
            {"[DEFAULT]\ng = 1\n[s]\nk = x\n", "[DEFAULT]\ng = 1\n[s]\nk = x\n",
             "[DEFAULT]\ng = 1\n[s]\nk = x\n", "[DEFAULT]\ng = 1\n[s]\nk = x\n"}},
           {"parameter names fold",
            "s",
            "K",
            "x",
            {"[DEFAULT]\ng = 1\n[s]\nk = x\n", "[DEFAULT]\ng = 1\n[s]\nk = x\n",
             "[DEFAULT]\ng = 1\n[s]\nk = x\n", "[DEFAULT]\ng = 1\n[s]\nk = x\n"}},
           {"DEFAULT, no parameter",
            "DEFAULT",
            std::nullopt,
            std::nullopt,
            {base, base, base, base}},
           {"DEFAULT, parameter missing",
            "DEFAULT",
            "n",
            "x",
            {in_default, in_default, in_default, "ParamNotFound DEFAULT n"}},
           {"DEFAULT, parameter exists",
            "DEFAULT",
            "g",
            "x",
            {"[DEFAULT]\ng = x\n[s]\nk = v\n", "[DEFAULT]\ng = x\n[s]\nk = v\n",
             "[DEFAULT]\ng = x\n[s]\nk = v\n", "[DEFAULT]\ng = x\n[s]\nk = v\n"}},
           // The section sees the global parameter, so even "param" lets it be set there.
           {"inherited global parameter",
            "s",
            "g",
            "x",
            {"[DEFAULT]\ng = 1\n[s]\nk = v\ng = x\n", "[DEFAULT]\ng = 1\n[s]\nk = v\ng = x\n",
             "[DEFAULT]\ng = 1\n[s]\nk = v\ng = x\n", "[DEFAULT]\ng = 1\n[s]\nk = v\ng = x\n"}},
       }) {
    for (std::size_t level = 0; level < existing_levels().size(); ++level) {
      SCOPED_TRACE(std::string(row.name) +
                   ", --existing=" + existing_levels()[level].name);
      // The previous level may have edited the document, so each one starts from the same text.
      load(base);
      brevaki.mode = Mode::set;
      brevaki.existing = existing_levels()[level].existing;
      // The row's strings are passed as views, which stay valid because the row outlives the call.
      EXPECT_EQ(outcome([&] { brevaki.set_name_value(row.section, row.param, row.value); }),
                row.outcomes[level]);
    }
  }
}

// Without all_occurrences, command_set hands the operation's section, parameter and value on to
// set_name_value.
TEST_F(SetNameValue, CommandSetPassesTheCurrentOperation) {
  load(base);
  brevaki.set_operation(operation({"--set", "a.ini", "s", "n", "x"}));
  brevaki.command_set();
  EXPECT_EQ(brevaki.document->get_value("s", "n"), "x");
}

// The second call for t finds the section made by the first. u is created by a call without a
// parameter and filled by a later one; section_names does not list DEFAULT.
TEST_F(SetNameValue, CreatesEachSectionOnce) {
  load(base);
  brevaki.mode = Mode::set;
  brevaki.set_name_value("t", "a", "1");
  brevaki.set_name_value("t", "b", "2");
  brevaki.set_name_value("u", std::nullopt, std::nullopt);
  brevaki.set_name_value("u", "c", "3");
  EXPECT_EQ(brevaki.document->section_names(), (std::vector<std::string>{"s", "t", "u"}));
  EXPECT_EQ(brevaki.document->serialize(), base + "\n[t]\na = 1\nb = 2\n\n[u]\nc = 3\n");
}

// Only "DEFAULT" names the global section: "Default" and "default" are sections of their own.
TEST_F(SetNameValue, OtherSpellingsOfDefaultAreSectionsOfTheirOwn) {
  load(base);
  brevaki.mode = Mode::set;
  brevaki.set_name_value("Default", "a", "1");
  brevaki.set_name_value("Default", "b", "2");
  brevaki.set_name_value("default", std::nullopt, std::nullopt);
  EXPECT_EQ(brevaki.document->serialize(), base + "\n[Default]\na = 1\nb = 2\n\n[default]\n");
  EXPECT_EQ(brevaki.document->get_value("Default", "a"), "1");
  EXPECT_EQ(brevaki.document->get_value(default_section, "g"), "1");
}

// The edit lands in [Default] and leaves [DEFAULT] empty, so the two are not mixed up even when
// both are there.
TEST_F(SetNameValue, UsesAnExistingSpellingOfDefaultAsItIs) {
  load("[DEFAULT]\n[Default]\na = 1\n");
  brevaki.mode = Mode::set;
  brevaki.set_name_value("Default", "a", "2");
  EXPECT_EQ(brevaki.document->serialize(), "[DEFAULT]\n[Default]\na = 2\n");
}

// "Default" differs from default_section, so it gets no exemption from the section check. Both
// levels stop there, before the parameter is looked up.
TEST_F(SetNameValue, ReportsAMissingDefaultSpellingUnderItsOwnName) {
  for (const Existing level : {Existing::section, Existing::param}) {
    SCOPED_TRACE(level == Existing::section ? "section" : "param");
    load(base);
    brevaki.mode = Mode::set;
    brevaki.existing = level;
    EXPECT_EQ(outcome([&] { brevaki.set_name_value("Default", "a", "1"); }),
              "SectionNotFound Default");
  }
}

struct MissingValueRow {
  const char* name;
  std::string text;
  bool bare_names;  // the file had lines without a delimiter
  // Whether the case runs in list mode, where a missing value empties the list.
  bool list;
  std::string result;
};

// With no value given, choose_write goes by what is there. A new k becomes a bare line if the file
// has such lines and "k = " otherwise, while an existing "k: v" keeps its colon and loses v. A
// bare k is not written at all, which is why its trailing spaces survive. In list mode the current
// value counts as empty, so even a bare k turns into "k = ".
TEST_F(SetNameValue, WorksOutAMissingValue) {
  for (const MissingValueRow& row : std::vector<MissingValueRow>{
           {"new parameter is empty", "[DEFAULT]\n[s]\n", false, false, "[DEFAULT]\n[s]\nk = \n"},
           {"new parameter follows bare names", "[DEFAULT]\n[s]\n", true, false,
            "[DEFAULT]\n[s]\nk\n"},
           {"existing value is emptied", "[DEFAULT]\n[s]\nk: v\n", true, false,
            "[DEFAULT]\n[s]\nk: \n"},
           {"bare name stays", "[DEFAULT]\n[s]\nk  \n", true, false, "[DEFAULT]\n[s]\nk  \n"},
           {"list is emptied", "[DEFAULT]\n[s]\nk = a, b\n", false, true, "[DEFAULT]\n[s]\nk = \n"},
           {"bare name list is emptied", "[DEFAULT]\n[s]\nk\n", true, true,
            "[DEFAULT]\n[s]\nk = \n"},
           {"new list is empty despite bare names", "[DEFAULT]\n[s]\n", true, true,
            "[DEFAULT]\n[s]\nk = \n"},
       }) {
    SCOPED_TRACE(row.name);
    load(row.text);
    brevaki.mode = Mode::set;
    brevaki.loaded.bare_names = row.bare_names;
    // The run state is shared by all rows, so a row without list mode has to clear the separator
    // that an earlier row may have left.
    if (row.list)
      brevaki.list = ListSeparator{};
    else
      brevaki.list.reset();
    brevaki.set_name_value("s", "k", std::nullopt);
    EXPECT_EQ(brevaki.document->serialize(), row.result);
  }
}

// Adding c gives "a, b, c", adding a again changes nothing, and removing b leaves "a, c". The
// missing parameter new starts as a list of one item.
TEST_F(SetNameValue, UpdatesListsInListMode) {
  load("[DEFAULT]\n[s]\nk = a, b\n");
  brevaki.list = ListSeparator{};
  brevaki.mode = Mode::set;
  brevaki.set_name_value("s", "k", "c");
  brevaki.set_name_value("s", "k", "a");
  brevaki.set_name_value("s", "new", "x");
  brevaki.mode = Mode::del;
  brevaki.set_name_value("s", "k", "b");
  EXPECT_EQ(brevaki.document->serialize(), "[DEFAULT]\n[s]\nk = a, c\nnew = x\n");

  brevaki.list = ListSeparator::from_option("");
  brevaki.mode = Mode::set;
  brevaki.set_name_value("s", "k", "d");
  // Split at white space, "a, c" has the items "a," and "c"; the comma belongs to the first item.
  // The first gap, a single space, then joins d on.
  EXPECT_EQ(brevaki.document->get_value("s", "k"), "a, c d");
}

// In del mode a missing section is not created and set_name_value returns early; a missing
// parameter in an existing section yields an empty edit. The document thus stays equal to base and
// needs no reload before the checks below.
TEST_F(SetNameValue, RemovingAListItemNeverAdds) {
  load(base);
  brevaki.list = ListSeparator{};
  brevaki.mode = Mode::del;
  brevaki.set_name_value("t", "k", "v");
  brevaki.set_name_value("s", "n", "v");
  brevaki.set_name_value("Default", "n", "v");
  EXPECT_EQ(brevaki.document->serialize(), base);

  // Strict settings still report what is missing when removing. The section check comes before the
  // early return, so t raises SectionNotFound, while under "section" a missing parameter is no
  // failure.
  brevaki.existing = Existing::param;
  EXPECT_EQ(outcome([&] { brevaki.set_name_value("s", "n", "v"); }), "ParamNotFound s n");
  brevaki.existing = Existing::section;
  EXPECT_EQ(outcome([&] { brevaki.set_name_value("t", "k", "v"); }), "SectionNotFound t");
  EXPECT_EQ(outcome([&] { brevaki.set_name_value("s", "n", "v"); }), base);
}

// Under "ignoreindent" every line reads as if it stood in the first column and keeps its
// indentation; the lines a section gains take the last indentation of its headers and parameters.
class SetIndented : public EditFixture {
 protected:
  // The option makes set_name_value strip typed indentation, and the loader makes the document
  // ignore it when reading; the two are set separately and have to agree. [s] is indented by a tab
  // and [t] is not, which gives the tests one section of each kind.
  SetIndented() {
    brevaki.ini_options = {.ignoreindent = true};
    brevaki.mode = Mode::set;
    load_ignoring_indentation("[DEFAULT]\n[s]\n\tk = v\n[t]\nj = 1\n");
  }
  // The fixture's own load reads with Indentation::continues_values, which would take an indented
  // line for part of the value above it.
  void load_ignoring_indentation(const std::string& text) {
    brevaki.document = document(text, NameCase::fold, Delimiters::spaced, Indentation::ignored);
  }
};

// The two typed spaces are cut from the name, so the lookup finds plain n, and they are dropped
// because [s] already has its tab.
TEST_F(SetIndented, NewParameterTakesTheSectionIndentation) {
  brevaki.set_name_value("s", "  n", "x");
  EXPECT_EQ(brevaki.document->get_value("s", "n"), "x");
  EXPECT_EQ(brevaki.document->serialize(), "[DEFAULT]\n[s]\n\tk = v\n\tn = x\n[t]\nj = 1\n");
}

// [t] has no indentation, so the two spaces typed before n become its own. The tab typed before m
// comes too late and gives way to them; the old line j is not moved.
TEST_F(SetIndented, TypedIndentationBecomesTheSectionIndentation) {
  brevaki.set_name_value("t", "  n", "x");
  brevaki.set_name_value("t", "\tm", "y");
  EXPECT_EQ(brevaki.document->serialize(),
            "[DEFAULT]\n[s]\n\tk = v\n[t]\nj = 1\n  n = x\n  m = y\n");
}

// The typed spaces do not hide the existing k: they are stripped before the lookup, and only the
// value on the line changes.
TEST_F(SetIndented, ExistingLineKeepsItsLayout) {
  brevaki.set_name_value("s", "  k", "w");
  brevaki.set_name_value("t", "j", "2");
  EXPECT_EQ(brevaki.document->serialize(), "[DEFAULT]\n[s]\n\tk = w\n[t]\nj = 2\n");
}

// The section is created before the indentation is handed to it, so n gets the typed space and m,
// typed without one, follows it.
TEST_F(SetIndented, NewSectionTakesTheTypedIndentation) {
  brevaki.set_name_value("u", " n", "x");
  brevaki.set_name_value("u", "m", "y");
  EXPECT_EQ(brevaki.document->get_value("u", "n"), "x");
  EXPECT_EQ(brevaki.document->serialize(),
            "[DEFAULT]\n[s]\n\tk = v\n[t]\nj = 1\n\n[u]\n n = x\n m = y\n");
}

// Each line counts by itself: b is a parameter of [s], the indented [t] opens a section and c is a
// bare name in it. The new d takes the two spaces of c, the last line, and not the four of the
// header.
TEST_F(SetIndented, IndentedLinesAreNeverContinuationLines) {
  load_ignoring_indentation("[s]\na = 1\n  b = 2\n    [t]\n  c\n");
  brevaki.set_name_value("t", "d", "4");
  EXPECT_EQ(brevaki.document->get_value("s", "b"), "2");
  EXPECT_EQ(brevaki.document->get_value("t", "c"), std::string(bare_name_value));
  EXPECT_EQ(brevaki.document->serialize(), "[s]\na = 1\n  b = 2\n    [t]\n  c\n  d = 4\n");
}

// The first call writes a new line with the section's tab; the second finds that line and extends
// its value to "x, y" in place.
TEST_F(SetIndented, NewListTakesTheIndentation) {
  brevaki.list = ListSeparator{};
  brevaki.set_name_value("s", "n", "x");
  EXPECT_EQ(brevaki.document->get_value("s", "n"), "x");
  brevaki.set_name_value("s", "n", "y");
  EXPECT_EQ(brevaki.document->get_value("s", "n"), "x, y");
  EXPECT_EQ(brevaki.document->serialize(), "[DEFAULT]\n[s]\n\tk = v\n\tn = x, y\n[t]\nj = 1\n");
}

struct BareNameRow {
  const char* name;
  std::string text;
  std::string section;
  // Goes into loaded.bare_names, which choose_write asks before it replaces a whole line; it is
  // set apart from what the text itself holds.
  bool bare_names;
  std::string result;
};

// A merged bare name reaches set_name_value as bare_name_value. Over a value line it takes the
// line's place and its name as the file spells it; the separator, the value and the comment go.
TEST_F(SetNameValue, StoresABareNameInTheLinesPlace) {
  for (const BareNameRow& row : std::vector<BareNameRow>{
           {"colon line is written anew in its place",
            "[DEFAULT]\n[s]\nverbose: 1\nother = 2\n[t]\n", "s", true,
            "[DEFAULT]\n[s]\nverbose\nother = 2\n[t]\n"},
           {"tight line is written anew", "[DEFAULT]\n[s]\nverbose=1\n", "s", true,
            "[DEFAULT]\n[s]\nverbose\n"},
           {"trailing comment goes with the old line", "[DEFAULT]\n[s]\nverbose = 1 ; c\n", "s",
            true, "[DEFAULT]\n[s]\nverbose\n"},
           {"name keeps the file's letter case", "[DEFAULT]\n[s]\nVERBOSE = 1\nx = 3\n", "s", true,
            "[DEFAULT]\n[s]\nVERBOSE\nx = 3\n"},
           {"continuation lines go", "[DEFAULT]\n[s]\nverbose = 1\n  2\nx = 3\n", "s", true,
            "[DEFAULT]\n[s]\nverbose\nx = 3\n"},
           // As with any value, the last of several lines of one name is the one set.
           {"earlier duplicate stays", "[DEFAULT]\n[s]\nverbose: 1\nverbose=2\nx = 3\n", "s", true,
            "[DEFAULT]\n[s]\nverbose: 1\nverbose\nx = 3\n"},
           {"bare name stays in place", "[DEFAULT]\n[s]\nverbose\nx = 3\n",
            "s", true, "[DEFAULT]\n[s]\nverbose\nx = 3\n"},
           {"global parameter is written anew in its place", "[DEFAULT]\nverbose: 1\ng = 2\n[s]\n",
            "DEFAULT", true, "[DEFAULT]\nverbose\ng = 2\n[s]\n"},
           {"without bare names in the file the line keeps its place", "[DEFAULT]\n[s]\nverbose: 1\nx = 3\n",
            "s", false, "[DEFAULT]\n[s]\nverbose\nx = 3\n"},
       }) {
    SCOPED_TRACE(row.name);
    load(row.text);
    // choose_write treats merge like set here, since it singles out del alone.
    brevaki.mode = Mode::merge;
    brevaki.loaded.bare_names = row.bare_names;
    // The temporary string lives until the call returns, which is long enough for the view made
    // from it.
    brevaki.set_name_value(row.section, "verbose", std::string(bare_name_value));
    EXPECT_EQ(brevaki.document->serialize(), row.result);
  }
}

// Writing the line afresh drops the colon and the value but keeps the tab, so verbose still lines
// up with x.
TEST_F(SetIndented, BareNameWrittenAnewKeepsItsIndentation) {
  load_ignoring_indentation("[DEFAULT]\n[s]\n\tverbose: 1\n\tx = 1\n");
  brevaki.loaded.bare_names = true;
  brevaki.set_name_value("s", "verbose", std::string(bare_name_value));
  EXPECT_EQ(brevaki.document->serialize(), "[DEFAULT]\n[s]\n\tverbose\n\tx = 1\n");
}

}  // namespace
}  // namespace brevaki::command_set_test
