/*
 * Checks pattern search and replacement by running small literal subjects through Regex and
 * comparing groups, output text or exception types. Replacement cases sit in a table, each row
 * compiling its own pattern, while a generated text covers many matches in one pass.
 */
#include "input/regex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace brevaki::regex_test {
namespace {

TEST(Regex, DotStopsOnlyAtLineFeed) {
  const Regex pattern("(.+)");
  // "\xC2\xA0" is one two-byte character, so the dot must take both bytes before it stops at "\n".
  const auto groups = pattern.search("a\r b\xC2\xA0\ncd");
  ASSERT_TRUE(groups);
  EXPECT_EQ((*groups)[1], "a\r b\xC2\xA0");
}

TEST(Regex, SearchReportsGroupsAndUnsetGroups) {
  const Regex pattern("(a)|(b)");
  const auto groups = pattern.search("xxb");
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->size(), 3U);
  EXPECT_EQ((*groups)[0], "b");
  EXPECT_FALSE((*groups)[1].has_value());
  EXPECT_EQ((*groups)[2], "b");
  EXPECT_FALSE(pattern.search("xyz").has_value());
  // A start equal to the subject's size is still valid: it finds nothing and does not throw.
  EXPECT_FALSE(pattern.search("ab", 2).has_value());
  EXPECT_EQ((*pattern.search("ab", 1))[0], "b");
}

TEST(Regex, ReplacesEveryMatch) {
  struct Case {
    const char* pattern;
    Regex::Lines lines;
    const char* subject;
    const char* replacement;
    const char* result;
  };
  // "x*" matches empty at offsets 0, 1 and 2 of "ab", giving "-a-b-"; over the two-byte "\xC3\xA9"
  // the step skips the continuation byte, so no "-" splits the character. In the last row "\r"
  // stands between "=" and the line end, so nothing matches.
  for (const Case& row : std::vector<Case>{
           {"(a)(b)", Regex::Lines::single, "abxab", "\\2\\1", "baxba"},
           {"a", Regex::Lines::single, "aa", "\\\\", "\\\\"},
           {"(a)|(b)", Regex::Lines::single, "ab", "[\\2]", "[][b]"},
           {"a", Regex::Lines::single, "xyz", "\\1", "xyz"},
           {"x*", Regex::Lines::single, "ab", "-", "-a-b-"},
           {"x*", Regex::Lines::single, "\xC3\xA9", "-", "-\xC3\xA9-"},
           {"^(.+)=$", Regex::Lines::single, "a=\nb=", "\\1", "a=\nb="},
           {"^(.+)=$", Regex::Lines::multi, "a=\nb=\n\nc=", "\\1", "a\nb\n\nc"},
           {"^(.+)=$", Regex::Lines::multi, "a=\r\nb=\r\n", "\\1", "a=\r\nb=\r\n"},
       }) {
    SCOPED_TRACE(row.subject);
    const Regex pattern(row.pattern, row.lines);
    EXPECT_EQ(pattern.replace_all(row.subject, row.replacement), row.result);
  }
}

// Every match after the first skips the UTF-8 check of the subject; all must still be found.
TEST(Regex, ReplacesAcrossALongText) {
  const Regex pattern("^(.+) <$", Regex::Lines::multi);
  std::string subject;
  std::string expected;
  for (int i = 0; i < 10000; ++i) {
    subject += "k\xC3\xA9" + std::to_string(i) + " <\n";
    expected += "k\xC3\xA9" + std::to_string(i) + "\n";
  }
  EXPECT_EQ(pattern.replace_all(subject, "\\1"), expected);
}

TEST(Regex, RejectsBadPatternsAndBadText) {
  EXPECT_THROW(Regex("(a"), std::invalid_argument);
  const Regex pattern("a");
  // The bad byte lies after the match, yet the first match validates the whole subject, so this
  // throws.
  EXPECT_THROW(std::ignore = pattern.replace_all("a\xFF", "b"), std::runtime_error);
  EXPECT_THROW(std::ignore = pattern.search("\xC3"), std::runtime_error);
}

}  // namespace
}  // namespace brevaki::regex_test
