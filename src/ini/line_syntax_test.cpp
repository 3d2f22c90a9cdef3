#include "ini/line_syntax.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ini/ini_document.hpp"
#include "ini/line_source.hpp"
#include "ini/text.hpp"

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

// Lines are read eight bytes at a time: the first delimiter counts wherever it stands in a word,
// also after bytes that are not ASCII and before another delimiter in the same word.
TEST(LineSyntax, FirstDelimiterCountsWhereverItStandsInAWord) {
  for (std::size_t at = 0; at < 20; ++at) {
    for (const char delimiter : {'=', ':'}) {
      std::string line(24, 'k');
      line[at] = delimiter;
      line[std::min<std::size_t>(at + 1, 23)] = '=';
      line[std::min<std::size_t>(at + 3, 23)] = ':';
      if (at > 0) line[at - 1] = '\xC3';
      SCOPED_TRACE(line);
      EXPECT_EQ(find_delimiter(line), at);
      EXPECT_EQ(find_delimiter(std::string_view(line).substr(0, at)), std::string_view::npos);
    }
  }
}

// Texts for comparing a search with one byte by byte: a fixed sequence of pseudo-random sizes,
// mostly filler, so that the bytes sought stand at every position, not only near the front.
class RandomTexts {
 public:
  explicit RandomTexts(std::uint32_t seed) : _state(seed) {}

  // Below `bound`.
  std::uint32_t next(std::uint32_t bound) {
    _state = _state * 1103515245U + 12345U;
    return (_state >> 16) % bound;
  }

  // Up to `most` bytes, one in `spread` or so taken from the alphabet, the rest "x".
  std::string text(std::size_t most, std::string_view alphabet, std::uint32_t spread) {
    const std::size_t size = next(static_cast<std::uint32_t>(most + 1));
    std::string made;
    for (std::size_t k = 0; k < size; ++k) {
      const std::uint32_t pick = next(spread);
      made += pick < alphabet.size() ? alphabet[pick] : 'x';
    }
    return made;
  }

 private:
  std::uint32_t _state;
};

// The word-at-a-time search must find what a byte-by-byte one finds, at every position in and
// across words, also beside the bytes that sit one bit away from a delimiter ("<" and ";" next to
// "=" and ":", and the same with the high bit set), where a borrow could mark a wrong byte.
TEST(LineSyntax, DelimiterFoundAsByteByByte) {
  RandomTexts texts(7);
  for (int round = 0; round < 200000; ++round) {
    const std::string text = texts.text(24, "=:<;>9a \xBD\xBA\x01", 64);
    ASSERT_EQ(find_delimiter(text), text.find_first_of("=:")) << text;
  }
}

// Sixteen bytes at a time, eight at a time, then byte by byte: a byte sought at every place in
// texts of every length up to three blocks, beside bytes that differ from it in one bit.
TEST(LineSyntax, ByteInLineFoundAsByteByByte) {
  RandomTexts texts(11);
  for (int round = 0; round < 100000; ++round) {
    const std::string text = texts.text(49, ";:\x3B\xBB\x1B\n\r ", 96);
    const std::size_t from = texts.next(static_cast<std::uint32_t>(text.size() + 1));
    for (const char sought : {';', '\n'}) {
      ASSERT_EQ(find_in_line(text, sought, from), text.find(sought, from)) << text << " " << from;
    }
  }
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
           {"[t] ;  note", "t", HeaderProblem::none},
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

// What a value set into a document reads as once the document's text is loaded again.
std::string read_back_from_text(const std::string& value) {
  IniDocument written;
  written.create_section("s");
  written.set_value("s", "k", value);
  TextBuffer text(std::make_shared<const std::string>(written.serialize()));
  IniDocument read;
  read.load(text);
  return read.get_value("s", "k");
}

// The value without what is never kept: white space before the text of its first line and at its
// end.
std::string without_white_space_around(std::string_view value) {
  const std::string_view kept = text::trim_right(value);
  const std::size_t first_end = std::min(kept.find('\n'), kept.size());
  return std::string(text::trim_left(kept.substr(0, first_end))) +
         std::string(kept.substr(first_end));
}

TEST(LineSyntax, ValueLinesChangeWhereTheDocumentReadsOtherLinesBack) {
  struct Row {
    std::string value;
    bool lines_change;
  };
  for (const Row& row : std::vector<Row>{
           {"", false},
           {"a b", false},
           {"  a\t", false},
           {"a\nb\nc", false},
           {"\nb\nc", false},         // an empty first line, as a list kept one item per line has
           {" \t\nb", false},         // a blank first line is white space before the text
           {"a\nb \t\r\n\n", false},  // and all this after it
           {"a\nb\xC2\xA0x", false},   // white space inside a line stays
           {"cr\rin", true},
           {"a\r\nb", true},
           {"a\n\nb", true},
           {"\n\nb", true},
           {"a\n \nb", true},
           {"a\n  b", true},
           {"a\n\tb", true},
           {"a\n\xC2\xA0" "b", true},  // U+00A0 is white space as well
           {"a \nb", true},
           {"a\nb\t\nc", true},
       }) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(value_lines_change(row.value), row.lines_change);
    EXPECT_EQ(read_back_from_text(row.value) != without_white_space_around(row.value),
              row.lines_change);
  }
}

}  // namespace
}  // namespace brevaki::line_syntax
