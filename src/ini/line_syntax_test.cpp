#include "ini/line_syntax.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevaki::line_syntax {
namespace {

TEST(LineSyntax, EndingIsCrLfLfOrLoneCr) {
  EXPECT_EQ(ending_size(""), 0U);
  EXPECT_EQ(ending_size("a"), 0U);
  EXPECT_EQ(ending_size("a\n"), 1U);
  EXPECT_EQ(ending_size("a\r"), 1U);
  EXPECT_EQ(ending_size("a\r\n"), 2U);
  EXPECT_EQ(ending_size("\n\r"), 1U);
  EXPECT_EQ(content("k = v\r\n"), "k = v");
}

TEST(LineSyntax, FirstLineEndsAtTheFirstLineEnding) {
  EXPECT_EQ(first_line_size(""), 0U);
  EXPECT_EQ(first_line_size("abc"), 3U);
  EXPECT_EQ(first_line_size("a\nb\n"), 2U);
  EXPECT_EQ(first_line_size("a\r\nb"), 3U);
  EXPECT_EQ(first_line_size("a\rb\n"), 2U);
  EXPECT_EQ(first_line_size("a\r"), 2U);
  EXPECT_EQ(first_line_size("\n\r"), 1U);
  EXPECT_EQ(find_delimiter("a b: c = d"), 3U);
  EXPECT_EQ(find_delimiter("[a=b]"), 2U);
  EXPECT_EQ(find_delimiter("none"), std::string_view::npos);
}

TEST(LineSyntax, HeaderNameStandsBetweenTheBrackets) {
  struct Row {
    std::string line;
    std::string name;
    HeaderProblem problem;
  };
  for (const Row& row : std::vector<Row>{
           {"[s]", "s", HeaderProblem::none},
           {"[a b]  ", "a b", HeaderProblem::none},
           {"[ s ]", " s ", HeaderProblem::none},
           {"[a[b]", "a[b", HeaderProblem::none},
           {"[s] ; c", "s", HeaderProblem::none},
           {"[s];c", "s", HeaderProblem::none},
           {"[s]\t# c", "s", HeaderProblem::none},
           {"[t] ;brevaki_indent>  <", "t", HeaderProblem::none},
           {"[s]\xC2\xA0;c", "s", HeaderProblem::none},
           {"[]", "", HeaderProblem::empty_name},
           {"[", "", HeaderProblem::no_closing_bracket},
           {"[name", "", HeaderProblem::no_closing_bracket},
           {"[s] x", "s", HeaderProblem::trailing_text},
           {"[s]]", "s", HeaderProblem::trailing_text},
       }) {
    SCOPED_TRACE(row.line);
    const Header header = parse_header(row.line);
    EXPECT_EQ(header.name, row.name);
    EXPECT_EQ(header.problem, row.problem);
  }
}

TEST(LineSyntax, ParameterLineFallsIntoNameSeparatorValueAndComment) {
  struct Row {
    std::string line;
    std::string name, separator, value, spacing, comment;
  };
  for (const Row& row : std::vector<Row>{
           {"k = v", "k", " = ", "v", "", ""},
           {"k=v", "k", "=", "v", "", ""},
           {"  my key\t:  a = b ; c", "my key", "\t:  ", "a = b", " ", "; c"},
           {"k = v;c", "k", " = ", "v;c", "", ""},
           {"k = v # c", "k", " = ", "v # c", "", ""},
           {"k = ;c", "k", " = ", "", "", ";c"},
           {"k =;c", "k", " =", ";c", "", ""},
           {"k = v  \t", "k", " = ", "v", "  \t", ""},
           {"k = v\r ;m", "k", " = ", "v", "\r ", ";m"},
           {"k\xC2\xA0=\xE3\x80\x80v\xE2\x80\x83;c", "k", "\xC2\xA0=\xE3\x80\x80", "v",
            "\xE2\x80\x83", ";c"},
           {"= v", "", "= ", "v", "", ""},
           {"k =", "k", " =", "", "", ""},
       }) {
    SCOPED_TRACE(row.line);
    const std::string_view line = row.line;
    const std::optional<ParamLayout> layout = parse_param(line);
    ASSERT_TRUE(layout);
    EXPECT_EQ(line.substr(layout->name_begin, layout->name_end - layout->name_begin), row.name);
    EXPECT_EQ(line.substr(layout->name_end, layout->value_begin - layout->name_end), row.separator);
    EXPECT_EQ(line.substr(layout->value_begin, layout->value_end - layout->value_begin), row.value);
    EXPECT_EQ(line.substr(layout->value_end, layout->comment_begin - layout->value_end),
              row.spacing);
    EXPECT_EQ(line.substr(layout->comment_begin), row.comment);
    EXPECT_EQ(param_name(line), row.name);
  }
  EXPECT_FALSE(parse_param("no delimiter"));
}

TEST(LineSyntax, ContinuationTextDropsIndentationAndComment) {
  EXPECT_EQ(continuation_text("  more text  "), "more text");
  EXPECT_EQ(continuation_text("\tx ; c"), "x");
  EXPECT_EQ(continuation_text("  ; not a comment"), "; not a comment");
  EXPECT_EQ(continuation_text("  a;b"), "a;b");
}

TEST(LineSyntax, ValueHoldsCommentWhereAPartWouldReadAsOne) {
  struct Row {
    std::string value;
    bool holds_comment;
  };
  for (const Row& row : std::vector<Row>{
           {"plain", false},
           {"", false},
           {"a;b", false},
           {"http://h/p;q=1", false},
           {"a # b", false},
           {";x", true},
           {"  ;x", true},
           {"a ;b", true},
           {"a\t;b", true},
           {"a\xE3\x80\x80;b", true},  // U+3000, white space too
           {"a\n;b", false},           // a continuation line's text may begin with ";"
           {"a\n  ;b", false},
           {"a\nb ;c", true},
           {"a\r\nb\t;c", true},
           {"a\rb ;c", true},
           {"a\n", false},
       }) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(value_holds_comment(row.value), row.holds_comment);
  }
}

}  // namespace
}  // namespace brevaki::line_syntax
