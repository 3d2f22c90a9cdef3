/*
 * Checks the output formats by comparing the whole text that reaches a StringSink. For the formats
 * that write at once, tables of Row values go through check_rows, which gets a new printer from
 * make for each row. PrintJson holds its text back until end_operation, so its tests replay
 * sequences of calls and look at the sink before and after the end. Where PrintSh refuses a name,
 * fatal_report turns the failure into text to compare.
 */
#include "query/printers.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/output_sink.hpp"
#include "state/run_state.hpp"
#include "support/fatal_report.hpp"

namespace brevaki::printers_test {
namespace {

using MakePrinter = std::function<std::unique_ptr<Print>(OutputSink&)>;

template <class P>
MakePrinter make() {
  // P is built from the sink alone, so PrintIni takes its default separator, one blank.
  return [](OutputSink& out) { return std::make_unique<P>(out); };
}

// One call of name_value and the exact text it must write.
struct Row {
  std::string label;
  // These are views that own nothing: the text behind them must outlive the row, as literals and
  // the constants below do.
  OptionalText name;
  OptionalText value;
  OptionalText section;
  std::string line;
};

// A fresh sink and printer for each row keep state from leaking into the next. end_operation is
// not called, so a PrintJson checked this way would leave the sink empty.
void check_rows(const MakePrinter& make_printer, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    StringSink out;
    make_printer(out)->name_value(row.name, row.value, row.section);
    EXPECT_EQ(out.text(), row.line);
  }
}

// The placeholder alone, before further lines, and as a part of other values.
const std::string placeholder(bare_name_value);
// A line feed right after the placeholder still makes it a bare name's value, so shown_value cuts
// the placeholder and leaves "\nmore".
const std::string placeholder_then_more = placeholder + "\nmore";
// One more character on the first line makes this an ordinary value, shown in full.
const std::string placeholder_then_space = placeholder + " ";
const std::string placeholder_then_text = placeholder + "2\nmore";
// shown_value removes nothing but a prefix, so the placeholder stays here.
const std::string placeholder_on_a_later_line = "x\n" + placeholder;
constexpr std::nullopt_t absent = std::nullopt;

// Exactly one of name and value is written, and the line feed follows even when both are missing.
TEST(Print, WritesTheNameOrElseTheValue) {
  check_rows(make<Print>(), {
      {"name only", "a", absent, absent, "a\n"},
      {"value only", absent, "2", absent, "2\n"},
      {"name wins over value", "a", "2", absent, "a\n"},
      {"empty name counts as absent", "", "2", absent, "2\n"},
      {"section is ignored", "a", absent, "s", "a\n"},
      {"placeholder shown empty", absent, placeholder, absent, "\n"},
      {"the placeholder's name is a value", absent, "brevaki_bare_name_value", absent,
       "brevaki_bare_name_value\n"},
      {"placeholder compared whole", absent, placeholder_then_space, absent,
       placeholder_then_space + "\n"},
      {"placeholder before further lines dropped", absent, placeholder_then_more, absent,
       "\nmore\n"},
      {"placeholder only as the whole first line", absent, placeholder_then_text, absent,
       placeholder_then_text + "\n"},
      {"placeholder on a later line kept", absent, placeholder_on_a_later_line, absent,
       placeholder_on_a_later_line + "\n"},
      {"newlines kept", absent, "x\ny", absent, "x\ny\n"},
      {"nothing given", absent, absent, absent, "\n"},
  });
}

TEST(Print, SectionHeaderIsTheBareName) {
  StringSink out;
  Print(out).section_header("s 1");
  EXPECT_EQ(out.text(), "s 1\n");
}

// Each line feed in a value gains a blank after it, or the next line would not be read back as
// part of the value. "x\n\ny\n" has three, so it becomes "x\n \n y\n " before the closing line
// feed. The separator is written for an empty value too, hence the blank at the end of "a = ".
TEST(PrintIni, WritesNameEqualsValueWithIndentedContinuations) {
  check_rows(make<PrintIni>(), {
      {"plain", "a", "2", absent, "a = 2\n"},
      {"section is ignored", "a", "2", "s", "a = 2\n"},
      {"placeholder shown empty", "a", placeholder, absent, "a = \n"},
      {"empty value", "a", "", absent, "a = \n"},
      {"absent value", "a", absent, absent, "a = \n"},
      {"newline continues indented", "a", "x\ny", absent, "a = x\n y\n"},
      {"every newline continues", "a", "x\n\ny\n", absent, "a = x\n \n y\n \n"},
      {"non-ASCII passes", "\xc3\xa9t\xc3\xa9", "\xe2\x82\xac", absent,
       "\xc3\xa9t\xc3\xa9 = \xe2\x82\xac\n"},
  });
}

// The empty separator affects only the equals sign; the blank that starts a continuation line
// stays.
TEST(PrintIniNoSpace, WritesNoBlanksAroundTheEqualsSign) {
  check_rows(make<PrintIniNoSpace>(), {
      {"plain", "a", "2", absent, "a=2\n"},
      {"placeholder shown empty", "a", placeholder, absent, "a=\n"},
      {"newline continues indented", "a", "x\ny", absent, "a=x\n y\n"},
  });
}

TEST(PrintIni, SectionHeaderIsBracketedWithOrWithoutSpace) {
  for (const MakePrinter& make_printer : {make<PrintIni>(), make<PrintIniNoSpace>()}) {
    StringSink out;
    make_printer(out)->section_header("s1");
    EXPECT_EQ(out.text(), "[s1]\n");
  }
}

// A row with section, name and a non-empty value without line feeds is written as one piece, the
// others part by part, and both ways must agree on the layout. The 9 fixed characters are "[ ", "
// ] ", " = " and the line feed, so "[ s ] a = 2\n" takes 9 + 3 = 12. The placeholder counts as
// empty here, because the value is tested after shown_value.
TEST(PrintLines, WritesOneSelfContainedLinePerCall) {
  check_rows(make<PrintLines>(), {
      {"full line", "a", "2", "s", "[ s ] a = 2\n"},
      {"newline escaped", "a", "x\ny", "s", "[ s ] a = x\\ny\n"},
      {"every newline escaped", "a", "\nx\n\n", "s", "[ s ] a = \\nx\\n\\n\n"},
      {"placeholder drops the equals sign", "a", placeholder, "s", "[ s ] a\n"},
      {"empty value drops the equals sign", "a", "", "s", "[ s ] a\n"},
      {"empty section", absent, absent, "s", "[ s ]\n"},
      {"empty strings count as absent", "", "", "s", "[ s ]\n"},
      {"no section", "a", "2", absent, "a = 2\n"},
      {"empty section name counts as absent", "a", "2", "", "a = 2\n"},
      {"blanks inside names kept", "my key", "v w", "my sec", "[ my sec ] my key = v w\n"},
  });
}

// The assignment may span several lines: a line feed in the value stays inside the single quotes
// and is not escaped.
TEST(PrintSh, WritesQuotedAssignments) {
  check_rows(make<PrintSh>(), {
      {"plain value bare", "a", "2", absent, "a=2\n"},
      {"section prefixes the name", "a", "2", "s1", "s1_a=2\n"},
      {"empty section counts as absent", "a", "2", "", "a=2\n"},
      {"placeholder is the empty word", "a", placeholder, absent, "a=''\n"},
      {"placeholder before further lines dropped", "a", placeholder_then_more, absent,
       "a='\nmore'\n"},
      {"empty value is the empty word", "a", "", absent, "a=''\n"},
      {"quote and dollar", "a", "it's $HOME", absent, "a='it'\\''s $HOME'\n"},
      {"newline stays inside the word", "a", "x\ny", absent, "a='x\ny'\n"},
      {"leading underscore", "_x", "1", absent, "_x=1\n"},
  });
}

TEST(PrintSh, AcceptsOnlyPlainShellVariableNames) {
  struct Identifier {
    std::string text;
    bool valid;
  };
  // Digits are refused only in first place, and bytes outside ASCII are refused everywhere. The
  // last text passes its length, 3, so that the NUL inside it is tested too.
  for (const Identifier& id : std::vector<Identifier>{
           {"_x", true}, {"x1", true}, {"_", true}, {"Ab_9", true}, {"s1_a", true},
           {"", false}, {"1x", false}, {"9", false}, {"a-b", false}, {"a.b", false},
           {"a b", false}, {"a\n", false}, {"a=b", false}, {"\xc3\xa9", false},
           {"a\xc3\xa9", false}, {std::string("a\0b", 3), false}}) {
    SCOPED_TRACE(id.text);
    EXPECT_EQ(PrintSh::valid_sh_identifier(id.text), id.valid);
  }
}

// The check applies to the joined name: "a" alone would pass, but "my-sec_a" does not. Without a
// name the section is not put in front, so the identifier is empty and is refused.
TEST(PrintSh, InvalidIdentifierFailsTheRunAndPrintsNothing) {
  struct Call {
    OptionalText name;
    OptionalText section;
    std::string message;
  };
  for (const Call& call : std::vector<Call>{{"a-b", absent, "Invalid sh identifier \"a-b\""},
                                            {"a", "my-sec", "Invalid sh identifier \"my-sec_a\""},
                                            {"1x", "", "Invalid sh identifier \"1x\""},
                                            {absent, "s", "Invalid sh identifier \"\""}}) {
    SCOPED_TRACE(call.message);
    StringSink out;
    PrintSh printer(out);
    EXPECT_EQ(
        brevaki::testing::fatal_report([&] { printer.name_value(call.name, "v", call.section); }),
        "status 1: " + call.message);
    // name_value checks the identifier before its only write, so the exception leaves the sink
    // untouched.
    EXPECT_EQ(out.text(), "");
  }
}

// A sequence of printer calls for one --get operation, as the get command makes them.
struct JsonCall {
  std::optional<std::string> header;  // a section_header call, or else a name_value call
  OptionalText name;
  OptionalText value;
};

TEST(PrintJson, WritesOneJsonTextPerOperationOnlyWhenItEnds) {
  struct Sequence {
    std::string label;
    std::vector<JsonCall> calls;
    std::string text;
  };
  // An empty list of calls gives "{}", while {{}} is one call with nothing set, which makes the
  // text a single empty string.
  for (const Sequence& row : std::vector<Sequence>{
           {"nothing listed", {}, "{}\n"},
           {"one value", {{.value = "x y"}}, "\"x y\"\n"},
           {"placeholder value", {{.value = placeholder}}, "\"\"\n"},
           {"absent value", {{}}, "\"\"\n"},
           {"one section's items",
            {{.name = "a", .value = "1"}, {.name = "b", .value = placeholder}},
            "{\"a\":\"1\",\"b\":\"\"}\n"},
           {"sections, empty ones included",
            {{.header = "DEFAULT"}, {.name = "g", .value = "1"}, {.header = "s1"},
             {.name = "a", .value = "2"}, {.name = "b", .value = "3"}, {.header = "s2"}},
            "{\"DEFAULT\":{\"g\":\"1\"},\"s1\":{\"a\":\"2\",\"b\":\"3\"},\"s2\":{}}\n"},
           {"one empty section", {{.header = "s"}}, "{\"s\":{}}\n"},
           {"escaped names",
            {{.header = "a\"b"}, {.name = "c\\d", .value = "e\nf"}},
            "{\"a\\\"b\":{\"c\\\\d\":\"e\\nf\"}}\n"},
       }) {
    SCOPED_TRACE(row.label);
    StringSink out;
    PrintJson printer(out);
    for (const JsonCall& call : row.calls) {
      if (call.header) {
        printer.section_header(*call.header);
      } else {
        // PrintJson ignores the section argument; nesting comes from section_header alone, so the
        // items listed without a header form a flat object.
        printer.name_value(call.name, call.value, call.name ? OptionalText("s") : std::nullopt);
      }
    }
    // Nothing may be written before the end, or a failing operation would leave half a JSON text
    // behind.
    EXPECT_EQ(out.text(), "");
    printer.end_operation();
    EXPECT_EQ(out.text(), row.text);
  }
}

// One printer serves four operations, so end_operation must reset all its state. A section left
// open would add a second closing brace to the "b" object, and a single-value flag left set would
// cost the last, empty operation its "{}".
TEST(PrintJson, StartsAfreshForTheNextOperation) {
  StringSink out;
  PrintJson printer(out);
  printer.section_header("s");
  printer.name_value("a", "1", "s");
  printer.end_operation();
  printer.name_value("b", "2");
  printer.end_operation();
  printer.name_value(std::nullopt, "3");
  printer.end_operation();
  printer.end_operation();
  EXPECT_EQ(out.text(), "{\"s\":{\"a\":\"1\"}}\n{\"b\":\"2\"}\n\"3\"\n{}\n");
}

}  // namespace
}  // namespace brevaki::printers_test
