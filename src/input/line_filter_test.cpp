#include "input/line_filter.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ini/line_source.hpp"
#include "ini/text.hpp"
#include "support/options.hpp"
#include "state/run_state.hpp"

namespace brevaki::line_filter_test {
namespace {

// What a bare name's missing value stands as in the document.
const std::string placeholder(no_arg);

using Lines = std::vector<std::string>;
using Options = std::vector<std::string>;

// A filter over a text, as the loader builds it.
template <class Filter = LineFilter>
struct Filtered {
  Filtered(const std::string& text, Options options)
      : source(std::make_shared<const std::string>(text)),
        buffer(source),
        filter(buffer, ini_options_named(options)) {}

  // Every line up to the empty one that ends the text.
  Lines read_all() {
    Lines lines;
    for (std::string_view line = filter.readline(); !line.empty(); line = filter.readline()) {
      lines.emplace_back(line);
    }
    return lines;
  }

  std::shared_ptr<const std::string> source;
  TextBuffer buffer;
  Filter filter;
};

struct Row {
  const char* name;
  std::string text;
  Options options;
  Lines lines;
};

void expect_lines(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Filtered filtered(row.text, row.options);
    EXPECT_EQ(filtered.read_all(), row.lines);
  }
}

TEST(LineFilter, CompletesLinesWithoutDelimiter) {
  expect_lines({
      {"bare name", "[s]\nverbose\n", {}, {"[s]\n", "verbose = " + placeholder + "\n"}},
      {"carriage return kept", "[s]\r\nverbose\r\n", {},
       {"[s]\r\n", "verbose = " + placeholder + "\r\n"}},
      {"last line without ending", "[s]\nverbose", {},
       {"[s]\n", "verbose = " + placeholder + "\n"}},
      // Behind the placeholder, where write-back leaves it as it was.
      {"trailing white space kept", "[s]\nverbose \t\n", {},
       {"[s]\n", "verbose = " + placeholder + " \t\n"}},
      {"indented bare name below an indented parameter", "[s]\n\ta = 1\n\tverbose\n", {},
       {"[s]\n", "\ta = 1\n", "\tverbose = " + placeholder + "\n"}},
      {"deeper line continues the value", "[s]\n\ta = 1\n\t\tmore\n", {},
       {"[s]\n", "\ta = 1\n", "\t\tmore\n"}},
      {"indented comment and header left alone", "[s]\n  a = 1\n  ; note\n  [t]\n", {},
       {"[s]\n", "  a = 1\n", "  ; note\n", "  [t]\n"}},
      {"inner spaces kept", "rem something\n", {}, {"rem something = " + placeholder + "\n"}},
      {"lone carriage return ending", "flag\rk = 1\r", {},
       {"flag = " + placeholder + "\r", "k = 1\r"}},
      {"colon is a delimiter", "[s]\nurl: x\n", {}, {"[s]\n", "url: x\n"}},
      {"equals later on the line", "[s]\na b c=\n", {}, {"[s]\n", "a b c=\n"}},
      {"under nospace", "[s]\nflag\n", {"nospace"}, {"[s]\n", "flag=" + placeholder + "\n"}},
      {"under space", "[s]\nflag\n", {"space"}, {"[s]\n", "flag = " + placeholder + "\n"}},
  });
}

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
       {"[s]\n", "a = ;c ;brevaki_indent\xFF>  <\n"}},
  });
}

TEST(LineFilter, PassesIndentedLinesOnWithoutIgnoreindent) {
  Filtered filtered("[s]\na = 1\n  more text\n\tno delimiter\n  [t]\n", {});
  EXPECT_EQ(filtered.read_all(),
            (Lines{"[s]\n", "a = 1\n", "  more text\n", "\tno delimiter\n", "  [t]\n"}));
  EXPECT_FALSE(filtered.filter.indented);
  EXPECT_FALSE(filtered.filter.has_bare_names);
  EXPECT_TRUE(filtered.filter.section_indents.empty());
  EXPECT_EQ(filtered.filter.last_section, "s");
}

TEST(LineFilter, MovesIndentationBehindTheLineUnderIgnoreindent) {
  expect_lines({
      {"tab", "[s]\n\tkey = v\n", {"ignoreindent"}, {"[s]\n", "key = v ;brevaki_indent\xFF>\t<\n"}},
      {"header", "  [t]\n", {"ignoreindent"}, {"[t] ;brevaki_indent\xFF>  <\n"}},
      {"comment gets placeholder", "[s]\n  # note\n", {"ignoreindent"},
       {"[s]\n", "# note = " + placeholder + " ;brevaki_indent\xFF>  <\n"}},
      {"carriage return before marker", "[s]\r\n  key = value\r\n", {"ignoreindent"},
       {"[s]\r\n", "key = value\r ;brevaki_indent\xFF>  <\n"}},
      {"lone carriage return stays the ending", "[s]\r  k = v\rx = 1\n", {"ignoreindent"},
       {"[s]\r", "k = v ;brevaki_indent\xFF>  <\r", "x = 1\n"}},
      {"last line without ending", "[s]\n \t k = v", {"ignoreindent"},
       {"[s]\n", "k = v ;brevaki_indent\xFF> \t <"}},
      {"trailing white space stays", "[s]\n  k = v  \n", {"ignoreindent"},
       {"[s]\n", "k = v   ;brevaki_indent\xFF>  <\n"}},
      {"spacing before the move", "[s]\n  a = b\n", {"ignoreindent", "nospace"},
       {"[s]\n", "a=b ;brevaki_indent\xFF>  <\n"}},
      {"unindented line untouched", "[s]\nk = v\n", {"ignoreindent"}, {"[s]\n", "k = v\n"}},
  });
}

TEST(LineFilter, RecordsIndentationPerSection) {
  Filtered filtered(" g = 1\n[s]\n\ta = 1\n    b = 2\n  [t]\n[u]\nc = 3\n", {"ignoreindent"});
  filtered.read_all();
  EXPECT_TRUE(filtered.filter.indented);
  // The last moved line of a section wins; an indented header counts for its own section.
  EXPECT_EQ(filtered.filter.section_indents,
            (SectionIndents{{"DEFAULT", " "}, {"s", "    "}, {"t", "  "}}));
}

TEST(LineFilter, FollowsTheLastSectionHeader) {
  struct Case {
    const char* text;
    Options options;
    const char* section;
  };
  for (const Case& row : std::vector<Case>{
           {"k = v\n", {}, "DEFAULT"},
           {"[name]\n", {}, "name"},
           {"[name] ; comment\n", {}, "name"},
           {"[a b]  \r\n", {}, "a b"},
           {"[]\n", {}, "[]"},
           {"[name\n", {}, "[name"},
           {"[a]x]\n", {}, "a"},
           {"  [t]\n", {"ignoreindent"}, "t"},
           {"  [t]\n", {}, "DEFAULT"},
           {"[s]\n  [t]\n", {}, "s"},
           {"[s]\n# [t]\n", {}, "s"},
       }) {
    SCOPED_TRACE(row.text);
    Filtered filtered(row.text, row.options);
    filtered.read_all();
    EXPECT_EQ(filtered.filter.last_section, row.section);
  }
}

// The section name is worked out by hand on every header, but means what section_match says.
TEST(LineFilter, NamesTheSectionAsItsPatternDoes) {
  struct Case {
    std::string header;
    Options options;
  };
  for (const Case& row : std::vector<Case>{
           {"[s]", {}},
           {"[]", {}},
           {"[name", {}},
           {"[", {}},
           {"[]x[y]", {}},
           {"[]]", {}},
           {"[[a]]", {}},
           {"[a[b]", {}},
           {"[][]", {}},
           {"[]\t [y]z", {}},
           {"[ a ]b", {}},
           {"[s] ; c", {}},
           {"[\xC3\xA9]\xC2\xA0", {}},
           {"  [t]", {"ignoreindent"}},
           {"\t []  [u] x", {"ignoreindent"}},
           {" \t[", {"ignoreindent"}},
       }) {
    SCOPED_TRACE(row.header);
    Filtered filtered(row.header + "\r\n", row.options);
    filtered.read_all();
    EXPECT_EQ(filtered.filter.last_section,
              filtered.filter.section_match().replace_all(text::trim_right(row.header), "\\1"));
  }
}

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
           // Indented, the line is a bare name's, as it is in the first column below the first line.
           {"mark not at the start", " \xEF\xBB\xBF[s]\n", false, false,
            std::string(" \xEF\xBB\xBF[s] = ") + std::string(no_arg) + "\n"},
       }) {
    SCOPED_TRACE(row.name);
    Filtered filtered(row.text, {});
    EXPECT_EQ(filtered.filter.readline(), row.first_line);
    EXPECT_EQ(filtered.filter.bom, row.bom);
    EXPECT_EQ(filtered.filter.windows_eol, row.windows_eol);
  }
}

TEST(LineFilter, KeepsAByteOrderMarkOnLaterLines) {
  Filtered filtered("\xEF\xBB\xBF[s]\n\xEF\xBB\xBFk = 1\n", {});
  EXPECT_EQ(filtered.read_all(), (Lines{"[s]\n", "\xEF\xBB\xBFk = 1\n"}));
}

TEST(LineFilter, DecidesFactsOnAnEmptyText) {
  Filtered filtered("", {});
  EXPECT_EQ(filtered.filter.readline(), "");
  EXPECT_EQ(filtered.filter.bom, false);
#ifdef _WIN32
  EXPECT_EQ(filtered.filter.windows_eol, true);
#else
  EXPECT_EQ(filtered.filter.windows_eol, false);
#endif
}

TEST(LineFilter, HandsOnUnchangedLinesAsViewsIntoTheText) {
  Filtered filtered("\xEF\xBB\xBF[s]\nk = v\n  more\nflag\n", {});
  const std::string& text = *filtered.filter.text();
  const auto inside = [&](std::string_view line) {
    const std::less_equal<const char*> not_after;
    return not_after(text.data(), line.data()) &&
           not_after(line.data() + line.size(), text.data() + text.size());
  };
  EXPECT_TRUE(inside(filtered.filter.readline()));
  EXPECT_TRUE(inside(filtered.filter.readline()));
  EXPECT_TRUE(inside(filtered.filter.readline()));
  EXPECT_FALSE(inside(filtered.filter.readline()));
}

TEST(AddDefaultSection, YieldsTheHeaderBeforeTheText) {
  Filtered<AddDefaultSection> filtered("a = 1\n", {});
  EXPECT_EQ(filtered.filter.readline(), "[DEFAULT]");
  EXPECT_FALSE(filtered.filter.first);
  EXPECT_FALSE(filtered.filter.bom.has_value());
  EXPECT_FALSE(filtered.filter.windows_eol.has_value());
  EXPECT_EQ(filtered.filter.last_section, "DEFAULT");
  EXPECT_EQ(filtered.filter.readline(), "a = 1\n");
  EXPECT_EQ(filtered.filter.readline(), "");
}

TEST(AddDefaultSection, TakesTheFactsFromTheTextItself) {
  Filtered<AddDefaultSection> filtered("\xEF\xBB\xBFg\r\n[s]\r\n", {"nospace"});
  EXPECT_EQ(filtered.read_all(), (Lines{"[DEFAULT]", "g=" + placeholder + "\r\n", "[s]\r\n"}));
  EXPECT_EQ(filtered.filter.bom, true);
  EXPECT_EQ(filtered.filter.windows_eol, true);
  EXPECT_TRUE(filtered.filter.has_bare_names);
}

// Write-back applies the filter's own pattern to the whole serialised text.
TEST(ReplaceLeading, PutsMovedIndentationBack) {
  Filtered filtered("", {});
  const Regex& pattern = *filtered.filter.replace_leading();
  struct Case {
    const char* text;
    const char* restored;
  };
  for (const Case& row : std::vector<Case>{
           {"key = value ;brevaki_indent\xFF>  <", "  key = value"},
           {"x = a<b ;brevaki_indent\xFF>\t<", "\tx = a<b"},
           {"a = 1\r ;brevaki_indent\xFF>  <\nb = 2\n[t] ;brevaki_indent\xFF>\t<\n",
            "  a = 1\r\nb = 2\n\t[t]\n"},
           {"k = v ;brevaki_indent\xFF>  < ;brevaki_indent\xFF> <\n", " k = v ;brevaki_indent\xFF>  <\n"},
           {" ;brevaki_indent\xFF>  <\n", " ;brevaki_indent\xFF>  <\n"},
           {"k = v ;brevaki_indent\xFF>  <x\n", "k = v ;brevaki_indent\xFF>  <x\n"},
       }) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(pattern.replace_all(row.text, "\\2\\1"), row.restored);
  }
}

TEST(ReplaceLeading, UndoesEveryMoveOfAFilteredText) {
  const std::string text = "  g = 1\r\n[s]\r\n\tk = v\r\n  [t]\r\n    a = x  ; note\r\n   b = 2";
  Filtered filtered(text, {"ignoreindent"});
  std::string joined;
  for (const std::string& line : filtered.read_all()) joined += line;
  EXPECT_EQ(filtered.filter.replace_leading()->replace_all(joined, "\\2\\1"), text);
}

}  // namespace
}  // namespace brevaki::line_filter_test
