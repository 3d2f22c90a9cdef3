/*
 * Runs a LineFilter over texts held in memory and checks two things: the lines it hands out and
 * the facts it notes on the way. Filtered chains a text, a TextBuffer and the filter, and read_all
 * drains that chain. Tables of rows go through expect_lines where only the lines matter, and
 * through a loop of their own where facts are checked too. A fact can be checked only after
 * reading: the first readline settles the byte-order mark and the line endings, while bare names
 * add up over the whole text.
 */
#include "input/line_filter.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ini/line_source.hpp"
#include "ini/line_syntax.hpp"
#include "ini/text.hpp"
#include "support/options.hpp"

namespace brevaki::line_filter_test {
namespace {

using Lines = std::vector<std::string>;
using Options = std::vector<std::string>;

// A filter over a text, as the loader builds it.
struct Filtered {
  Filtered(const std::string& text, Options options)
      : source(std::make_shared<const std::string>(text)),
        buffer(source),
        filter(buffer, ini_options_named(options)) {}

  // Every line up to the empty one that ends the text.
  Lines read_all() {
    // A blank line still holds its line ending and so is not empty; an empty view therefore means
    // the end of the text. Each line is copied at once, because a respaced one is overwritten by a
    // later call.
    Lines lines;
    for (std::string_view line = filter.readline(); !line.empty(); line = filter.readline()) {
      lines.emplace_back(line);
    }
    return lines;
  }

  // The order of these members matters: they are initialised as declared, the buffer is built from
  // the text, and the filter keeps a reference to the buffer.
  std::shared_ptr<const std::string> source;
  TextBuffer buffer;
  LineFilter filter;
};

struct Row {
  const char* name;
  std::string text;
  Options options;
  Lines lines;
};

// Every row gets a new filter, since the noted facts and the value left open carry over from line
// to line within one.
void expect_lines(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Filtered filtered(row.text, row.options);
    EXPECT_EQ(filtered.read_all(), row.lines);
  }
}

// A line of a name alone, a bare name, reaches the document as it stands; the filter notes that
// the text has one, so that a new parameter without a value follows the file's convention.
TEST(LineFilter, NotesBareNamesAndLeavesThemAlone) {
  struct Case {
    const char* name;
    std::string text;
    Options options;
    bool bare_names;
  };
  // Indentation decides between two of these rows. "\tverbose" stands no deeper than "\ta = 1", so
  // it is a parameter of its own and counts as bare; "\tmore text" is deeper than "a = 1", so the
  // filter returns it as a continuation before it looks for a delimiter.
  for (const Case& row : std::vector<Case>{
           {"bare name", "[s]\nverbose \t\n", {}, true},
           {"under nospace", "[s]\nflag\r\n", {"nospace"}, true},
           {"last line without ending", "[s]\nverbose", {}, true},
           {"indented bare name of its own", "[s]\n\ta = 1\n\tverbose\n", {}, true},
           {"deeper line continues a value", "[s]\na = 1\n\tmore text\n", {}, false},
           {"indented comment under ignoreindent", "[s]\n  ; note\n", {"ignoreindent"}, false},
           {"comments and headers", "# no delimiter\n[s]\n  [t]\n", {}, false},
       }) {
    SCOPED_TRACE(row.name);
    Filtered filtered(row.text, row.options);
    Lines expected;
    // No row pairs a spacing option with a delimiter, so the expected lines are the text itself
    // cut at its line ends.
    line_syntax::for_each_line(row.text, [&](std::string_view line) { expected.emplace_back(line); });
    EXPECT_EQ(filtered.read_all(), expected);
    EXPECT_EQ(filtered.filter.has_bare_names, row.bare_names);
  }
}

// Comments and headers are returned before the delimiter search. Taken for parameters, "#a  =  b"
// would come back as "#a=b" under "nospace", and "[a=b]" as "[a = b]" under "space".
TEST(LineFilter, LeavesCommentsBlanksAndHeadersAlone) {
  expect_lines({
      {"comments in column 0", "# no delimiter here\n;x\n%x\n#a  =  b\n", {"nospace"},
       {"# no delimiter here\n", ";x\n", "%x\n", "#a  =  b\n"}},
      {"blank lines", "\n  \n\t\r\n \xC2\xA0\n", {"ignoreindent"},
       {"\n", "  \n", "\t\r\n", " \xC2\xA0\n"}},
      {"header with delimiter", "[a=b]\n[c : d]\n", {"space"}, {"[a=b]\n", "[c : d]\n"}},
      {"header with no name", "[]\n", {}, {"[]\n"}},
      {"header with comment", "[s] ; note\n", {"nospace"}, {"[s] ; note\n"}},
      {"unclosed header", "[s\n", {}, {"[s\n"}},
  });
}

// White space goes only from around the first delimiter. In "a\t=\t b\r\n" the name ends before
// the tab and the value starts at "b", which gives "a=b\r\n". A line ending is not skipped as
// white space, so "a=\n" becomes "a = \n" and keeps its end.
TEST(LineFilter, NormalisesDelimiterSpacingOnRequest) {
  expect_lines({
      {"nospace", "a = b\n", {"nospace"}, {"a=b\n"}},
      {"nospace first delimiter only", "a : b = c\n", {"nospace"}, {"a:b = c\n"}},
      {"nospace tabs", "a\t=\t b\r\n", {"nospace"}, {"a=b\r\n"}},
      {"nospace keeps continuation", "a = b\n  c = d\n", {"nospace"}, {"a=b\n", "  c = d\n"}},
      {"space", "a=b\n", {"space"}, {"a = b\n"}},
      {"space first delimiter only", "time=12:30\n", {"space"}, {"time = 12:30\n"}},
      {"space empty value", "a=\n", {"space"}, {"a = \n"}},
      {"space squeezes", "a  =   b\n", {"space"}, {"a = b\n"}},
      {"space inner spaces of name", "a b=c d\n", {"space"}, {"a b = c d\n"}},
      {"no option leaves spacing", "a  =b\n", {}, {"a  =b\n"}},
      {"other options leave spacing", "a  =b\n", {"sectionspace", ""}, {"a  =b\n"}},
  });
}

// A ";" starts a comment only after white space, so respacing a line whose value would begin with
// one moves where the value starts: such a line keeps its spacing.
TEST(LineFilter, LeavesSpacingThatDecidesWhereTheValueStarts) {
  // Tightened, "url = ;not set" would read as the value ";not set"; spaced out, "a=;x" would lose
  // its value to a comment. In "a = b=;c" the value starts at "b", so the ";" further on does not
  // stop the respacing.
  expect_lines({
      {"nospace keeps an empty value and its comment", "url = ;not set\n", {"nospace"},
       {"url = ;not set\n"}},
      {"nospace keeps a tab before the comment", "a=\t;c\n", {"nospace"}, {"a=\t;c\n"}},
      {"space keeps a value that begins with ;", "a=;x\n", {"space"}, {"a=;x\n"}},
      {"space keeps it after a colon", "a:;x\r\n", {"space"}, {"a:;x\r\n"}},
      {"later ; after white space respaced", "a=b ;c\n", {"space"}, {"a = b ;c\n"}},
      {"; in a value respaced", "a = b;c\n", {"nospace"}, {"a=b;c\n"}},
      {"only the first delimiter counts", "a = b=;c\n", {"nospace"}, {"a=b=;c\n"}},
      {"indented line under ignoreindent", "[s]\n  a = ;c\n", {"ignoreindent", "nospace"},
       {"[s]\n", "  a = ;c\n"}},
  });
}

// Respacing copies the line from its first column up to the end of the name, so "  b = 2" becomes
// "  b=2" with its indentation intact.
TEST(LineFilter, RespacesIndentedLinesOnlyUnderIgnoreindent) {
  expect_lines({
      {"continuation and indented lines kept", "[s]\na = 1\n  b = 2\n\tc: 3\n", {"nospace"},
       {"[s]\n", "a=1\n", "  b = 2\n", "\tc: 3\n"}},
      {"every parameter line respaced", "[s]\na = 1\n  b = 2\n", {"ignoreindent", "nospace"},
       {"[s]\n", "a=1\n", "  b=2\n"}},
      {"a line without a name is left for the document to refuse", "= x\n", {"space"},
       {"= x\n"}},
  });
}

// Only the end of the first line counts, and a lone "\r" ends a line too: "[s]\r[t]\r\n" starts
// with the line "[s]\r", which has no "\n" and so is not in the Windows style.
TEST(LineFilter, DecidesByteOrderMarkAndLineEndingsOnTheFirstLine) {
  struct Case {
    const char* name;
    std::string text;
    bool bom;
    bool windows_eol;
    std::string first_line;
  };
  for (const Case& row : std::vector<Case>{
           {"byte-order mark and CR LF", "\xEF\xBB\xBF[s]\r\n", true, true, "[s]\r\n"},
           {"LF first, CR LF later", "[s]\nk = 1\r\n", false, false, "[s]\n"},
           {"one line without ending", "[s]", false, false, "[s]"},
           {"CR LF blank first line", "\r\n[s]\n", false, true, "\r\n"},
           {"lone CR", "[s]\r[t]\r\n", false, false, "[s]\r"},
           {"mark alone on its line", "\xEF\xBB\xBF\n", true, false, "\n"},
           {"mark not at the start", " \xEF\xBB\xBF[s]\n", false, false, " \xEF\xBB\xBF[s]\n"},
       }) {
    SCOPED_TRACE(row.name);
    Filtered filtered(row.text, {});
    EXPECT_EQ(filtered.filter.readline(), row.first_line);
    EXPECT_EQ(filtered.filter.bom, row.bom);
    EXPECT_EQ(filtered.filter.windows_eol, row.windows_eol);
  }
}

// Once `bom` holds a value the first-line check is not run again, so the second mark stays as part
// of its line.
TEST(LineFilter, KeepsAByteOrderMarkOnLaterLines) {
  Filtered filtered("\xEF\xBB\xBF[s]\n\xEF\xBB\xBFk = 1\n", {});
  EXPECT_EQ(filtered.read_all(), (Lines{"[s]\n", "\xEF\xBB\xBFk = 1\n"}));
}

// An optional without a value is unequal to false, so these checks also show that reading the end
// of an empty text settles both facts.
TEST(LineFilter, DecidesFactsOnAnEmptyText) {
  Filtered filtered("", {});
  EXPECT_EQ(filtered.filter.readline(), "");
  EXPECT_EQ(filtered.filter.bom, false);
  EXPECT_EQ(filtered.filter.windows_eol, false);
}

TEST(LineFilter, HandsOnUnchangedLinesAsViewsIntoTheText) {
  Filtered filtered("\xEF\xBB\xBF[s]\nk = v\n  more\nflag\nn=1\n", {"space"});
  // Only a line that the spacing option changes is the filter's own.
  const std::string& text = *filtered.filter.text();
  // The built-in comparison of pointers into different objects has no specified result;
  // std::less_equal gives a total order, which a respaced line outside the text needs.
  const auto inside = [&](std::string_view line) {
    const std::less_equal<const char*> not_after;
    return not_after(text.data(), line.data()) &&
           not_after(line.data() + line.size(), text.data() + text.size());
  };
  EXPECT_TRUE(inside(filtered.filter.readline()));
  EXPECT_TRUE(inside(filtered.filter.readline()));
  EXPECT_TRUE(inside(filtered.filter.readline()));
  EXPECT_TRUE(inside(filtered.filter.readline()));
  // The first four lines are a header behind the stripped mark, a parameter already spaced as
  // asked, a continuation and a bare name. Only "n=1" changes, to "n = 1", and so lives in the
  // filter.
  EXPECT_FALSE(inside(filtered.filter.readline()));
}

}  // namespace
}  // namespace brevaki::line_filter_test
