/*
 * Compares json_quote's complete result, surrounding quotes included, with the expected text for a
 * table of inputs.
 */
#include "query/json_quote.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevaki::json_quote_test {
namespace {

TEST(JsonQuote, EscapesQuotesBackslashesAndControlCharactersOnly) {
  struct Row {
    std::string label, text, quoted;
  };
  // The row of control characters passes its length, 4, because its first byte is NUL and would
  // otherwise end the string at once. 0x1f is the last byte below 0x20, so it marks the upper edge
  // of the range.
  for (const Row& row : std::vector<Row>{
           {"empty", "", R"("")"},
           {"plain", "a b", R"("a b")"},
           {"quotes", R"(say "hi")", R"("say \"hi\"")"},
           {"backslashes", R"(C:\dir\n)", R"("C:\\dir\\n")"},
           {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
           {"other controls", std::string("\0\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
           {"slash stays", "a/b", R"("a/b")"},
           {"utf8 as it is", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x99\x82 \xe2\x80\xa8",
            "\"gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x99\x82 \xe2\x80\xa8\""},
       }) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(json_quote(row.text), row.quoted);
  }
}

}  // namespace
}  // namespace brevaki::json_quote_test
