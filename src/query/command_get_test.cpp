/*
 * Runs command_get on small in-memory documents and compares the calls it makes on its printer,
 * and the exception that ends it, with expected lists. Each test hands a table of rows to check,
 * which passes every row to get; get builds a fresh RunState, puts a Recorder in place of a real
 * printer and returns an Outcome. The rows thus pin which printer calls are made, in what order
 * and with which arguments absent, and leave the printed text aside. Rows share no state, so their
 * order within a table doesn't matter.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "query/printers.hpp"
#include "state/run_state.hpp"
#include "ini/failures.hpp"
#include "ini/line_source.hpp"
#include "state/output_sink.hpp"

namespace brevaki::command_get_test {
namespace {

using Calls = std::vector<std::string>;

// Quotes a present text and leaves "~" bare, so a value that is itself a tilde shows as '~' in
// quotes and can't be taken for an absent one.
std::string shown(OptionalText text) { return text ? "'" + std::string(*text) + "'" : "~"; }

// Writes nothing; keeps every call, with absent arguments as "~", so that absent and empty differ.
class Recorder final : public Print {
 public:
  // Keeps a reference to the caller's list, which must outlive the last recorded call.
  Recorder(OutputSink& out, Calls& calls) : Print(out), _calls(calls) {}
  void section_header(std::string_view section) override {
    _calls.push_back("header " + shown(section));
  }
  void name_value(OptionalText name, OptionalText value, OptionalText section = {}) override {
    _calls.push_back("name_value " + shown(name) + " " + shown(value) + " " + shown(section));
  }

 private:
  Calls& _calls;
};

const std::optional<std::string> none;

// Rows are filled by position, so a new field belongs at the end, with a default, or the existing
// tables shift.
struct Row {
  std::string label;
  std::string text;  // what the document reads, global parameters under an explicit "[DEFAULT]"
  std::optional<std::string> fmt;
  std::optional<std::string> section;
  std::optional<std::string> param;
  Calls calls;
  // A row that leaves this out expects neither SectionNotFound nor ParamNotFound.
  std::string failure;  // the failure that ends the operation, if any
  NameCase name_case = NameCase::preserve;
};

struct Outcome {
  Calls calls;
  std::string failure;
};

// The rows name the format as --format does; none is the format without the option.
Format format_of(const std::optional<std::string>& name) {
  if (!name) return Format::plain;
  const std::optional<Format> format = format_named(*name);
  // ADD_FAILURE marks the test failed but lets the function go on, which it must, as it has a
  // Format to return.
  if (!format) ADD_FAILURE() << "no format is named " << *name;
  return format.value_or(Format::plain);
}

Outcome get(const Row& row) {
  RunState brevaki;
  brevaki.format = format_of(row.fmt);
  brevaki.section = row.section;
  brevaki.param = row.param;
  TextBuffer text(std::make_shared<const std::string>(row.text));
  // The name case is fixed when the document is constructed, so this comes before load.
  brevaki.document.emplace(row.name_case);
  brevaki.document->load(text);
  StringSink unused;
  Outcome outcome;
  // The calls go straight into outcome, which lives outside the try: those made before an
  // exception are kept and compared too.
  brevaki.printer = std::make_unique<Recorder>(unused, outcome.calls);
  try {
    brevaki.command_get();
  } catch (const SectionNotFound& failure) {
    // The exception's own fields go into the text, so a row also checks which section or parameter
    // was blamed. Exceptions of other types pass through and fail the test.
    outcome.failure = "SectionNotFound " + failure.section;
  } catch (const ParamNotFound& failure) {
    outcome.failure = "ParamNotFound " + failure.section + " " + failure.param;
  }
  return outcome;
}

void check(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    // Labels repeat across formats, so the trace adds the format to tell which row failed.
    SCOPED_TRACE(row.label + " [" + row.fmt.value_or("default") + "]");
    const Outcome outcome = get(row);
    // EXPECT rather than ASSERT: a mismatch in the calls still lets the failure and the remaining
    // rows be checked.
    EXPECT_EQ(outcome.calls, row.calls);
    EXPECT_EQ(outcome.failure, row.failure);
  }
}

// A global "g", a section that repeats it and adds "a", and an empty section.
const std::string example = "[DEFAULT]\ng = 1\n[s1]\na = 2\ng = 1\n[s2]\n";

// In s1, "g = 1" equals the global and is dropped, leaving only "a". With all sections listed, s2
// gives "lines" a call with just the section, while "sh" skips it; "sh" passes the section name
// for s1 but not for DEFAULT or a section asked for by name.
TEST(CommandGet, MakesTheCallsOfEachFormat) {
  check({
      {"all sections", example, none, none, none,
       {"header 'DEFAULT'", "header 's1'", "header 's2'"}},
      {"all sections", example, "ini", none, none,
       {"header 'DEFAULT'", "header 's1'", "header 's2'"}},
      {"all sections", example, "lines", none, none,
       {"name_value 'g' '1' 'DEFAULT'", "name_value 'a' '2' 's1'", "name_value ~ ~ 's2'"}},
      {"all sections", example, "sh", none, none,
       {"name_value 'g' '1' ~", "name_value 'a' '2' 's1'"}},
      {"one section", example, none, "s1", none, {"name_value 'a' ~ ~"}},
      {"one section", example, "ini", "s1", none, {"header 's1'", "name_value 'a' '2' ~"}},
      {"one section", example, "lines", "s1", none, {"name_value 'a' '2' 's1'"}},
      {"one section", example, "sh", "s1", none, {"name_value 'a' '2' ~"}},
      {"one value", example, none, "s1", "a", {"name_value ~ '2' ~"}},
      {"one value", example, "ini", "s1", "a", {"name_value 'a' '2' ~"}},
      {"one value", example, "lines", "s1", "a", {"name_value 'a' '2' 's1'"}},
      {"one value", example, "sh", "s1", "a", {"name_value 'a' '2' ~"}},
  });
}

TEST(CommandGet, ListsASectionOfInheritedValuesOnlyAsEmpty) {
  check({
      {"empty section", example, none, "s2", none, {}},
      {"empty section", example, "ini", "s2", none, {"header 's2'"}},
      {"empty section", example, "lines", "s2", none, {"name_value ~ ~ 's2'"}},
      {"empty section", example, "sh", "s2", none, {}},
  });
}

// The comparison is on exact bytes: "on" against the global "On" counts as an override and stays,
// as does 2 against 1. DEFAULT is exempt, since each of its parameters equals itself and its
// listing would come out empty.
TEST(CommandGet, StripsOnlyExactlyRepeatedGlobals) {
  const std::string text = "[DEFAULT]\ng = 1\nh = On\n[s]\ng = 2\nh = on\nk = 1\n";
  check({
      {"override and letter case", text, "ini", "s", none,
       {"header 's'", "name_value 'g' '2' ~", "name_value 'h' 'on' ~", "name_value 'k' '1' ~"}},
      {"DEFAULT itself strips nothing", example, none, "DEFAULT", none, {"name_value 'g' ~ ~"}},
      {"DEFAULT itself strips nothing", example, "lines", "DEFAULT", none,
       {"name_value 'g' '1' 'DEFAULT'"}},
      {"DEFAULT itself strips nothing", example, "sh", "DEFAULT", none,
       {"name_value 'g' '1' ~"}},
  });
}

// What counts is whether DEFAULT holds parameters, not whether its header is present.
TEST(CommandGet, NamesDefaultOnlyWhenItHasParameters) {
  const std::string empty_default = "[DEFAULT]\n[s]\na = 1\n";
  check({
      {"explicit empty DEFAULT", empty_default, none, none, none, {"header 's'"}},
      {"explicit empty DEFAULT", empty_default, "ini", none, none, {"header 's'"}},
      {"explicit empty DEFAULT", empty_default, "lines", none, none,
       {"name_value 'a' '1' 's'"}},
      {"explicit empty DEFAULT", empty_default, "sh", none, none, {"name_value 'a' '1' 's'"}},
      {"nothing at all", "", none, none, none, {}},
      {"nothing at all", "", "lines", none, none, {}},
      {"nothing at all", "", "sh", none, none, {}},
  });
}

// Listing DEFAULT doesn't end in SectionNotFound; asking it for a value it lacks ends in
// ParamNotFound instead.
TEST(CommandGet, EmptyDefaultNeverFails) {
  check({
      {"listing", "", none, "DEFAULT", none, {}},
      {"listing", "", "ini", "DEFAULT", none, {"header 'DEFAULT'"}},
      {"listing", "", "lines", "DEFAULT", none, {"name_value ~ ~ 'DEFAULT'"}},
      {"listing", "", "sh", "DEFAULT", none, {}},
      {"value", "", none, "DEFAULT", "k", {}, "ParamNotFound DEFAULT k"},
  });
}

// With NameCase::fold, "NAME" finds the parameter written "Name", and the printer gets the
// spelling of the request, not that of the document.
TEST(CommandGet, HandsValuesAndNamesOnAsTheyAre) {
  const std::string placeholder(bare_name_value);
  const std::string text = "[s]\nName = " + placeholder + "\n";
  check({
      {"placeholder reaches the printer", text, "lines", "s", none,
       {"name_value 'Name' '" + placeholder + "' 's'"}},
      {"single value named as typed", text, "ini", "s", "NAME",
       {"name_value 'NAME' '" + placeholder + "' ~"}, "", NameCase::fold},
  });
}

// A single value is fetched before the printer is called, so even "ini" records nothing when the
// lookup fails. If both section and parameter are missing, as with "x" and "a", the section is the
// one reported.
TEST(CommandGet, FailsForAMissingSectionOrParameter) {
  check({
      {"missing section", example, none, "x", none, {}, "SectionNotFound x"},
      // The header is printed before the items are asked for.
      {"missing section", example, "ini", "x", none, {"header 'x'"}, "SectionNotFound x"},
      {"missing section", example, "lines", "x", none, {}, "SectionNotFound x"},
      {"missing section", example, "sh", "x", none, {}, "SectionNotFound x"},
      {"value of missing section", example, none, "x", "a", {}, "SectionNotFound x"},
      {"value of missing section", example, "ini", "x", "a", {}, "SectionNotFound x"},
      {"value of missing section", example, "lines", "x", "a", {}, "SectionNotFound x"},
      {"value of missing section", example, "sh", "x", "a", {}, "SectionNotFound x"},
      {"missing parameter", example, none, "s2", "a", {}, "ParamNotFound s2 a"},
      {"missing parameter", example, "ini", "s2", "a", {}, "ParamNotFound s2 a"},
      {"missing parameter", example, "lines", "s2", "a", {}, "ParamNotFound s2 a"},
      {"missing parameter", example, "sh", "s2", "a", {}, "ParamNotFound s2 a"},
  });
}

}  // namespace
}  // namespace brevaki::command_get_test
