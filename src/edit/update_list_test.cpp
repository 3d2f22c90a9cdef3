#include "edit/update_list.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace brevaki {
namespace {

using Sep = std::optional<std::string>;
const Sep comma = std::nullopt;
const Sep space = std::string();

struct Row {
  std::optional<std::string> curr_val;
  Sep sep;
  std::string mode;
  std::string item;
  std::string result;
};

void check(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE("curr_val=\"" + row.curr_val.value_or("<absent>") + "\" sep=\"" +
                 row.sep.value_or("<absent>") + "\" " + row.mode + " \"" + row.item + "\"");
    EXPECT_EQ(update_list(row.curr_val, row.item, row.mode, row.sep), row.result);
  }
}

TEST(UpdateList, WorkedExamples) {
  check({
      {"a, b", comma, "--set", "c", "a, b, c"},
      {"a,b", comma, "--set", "c", "a,b,c"},
      {"a", comma, "--set", "b", "a, b"},
      {"a , b", comma, "--set", "c", "a, b, c"},
      {"a, b", comma, "--set", "b", "a, b"},
      {"a, b, c", comma, "--del", "b", "a, c"},
      {"a ,b", comma, "--del", "x", "a, b"},
      {"a, a", comma, "--del", "a", "a"},
      {"a", comma, "--del", "a", ""},
      {"a,,b", comma, "--set", "c", "a,,b,c"},
      {"a,b,", comma, "--set", "c", "a,b,,c"},
      {"a", comma, "--set", "b,c", "a, b,c"},
      {"", comma, "--set", "a", "a"},
      {std::nullopt, comma, "--set", "a", "a"},
      {"brevaki_no_arg", comma, "--set", "a", "a"},
      {"a b", space, "--set", "c", "a b c"},
      {"a\tb", space, "--set", "c", "a\tb\tc"},
      {"a  b", space, "--set", "c", "a  b  c"},
      {"a", space, "--set", "b", "a b"},
      {" a b", space, "--set", "c", "a b c"},
      {"\na\nb", space, "--set", "c", "\na\nb\nc"},
      {"\r\na\r\nb", space, "--set", "c", "\r\na\r\nb\r\nc"},
      {"\n\na\nb", space, "--set", "c", "a\n\nb\n\nc"},
      {"a:b", std::string(":"), "--set", "c", "a:b:c"},
      {"a: b", std::string(":"), "--del", "b", "a: b"},
  });
}

TEST(UpdateList, CommaListItems) {
  check({
      // The item is taken as given: " b" is not the stored "b".
      {"a, b", comma, "--del", " b", "a, b"},
      // An explicit empty item is appended, leaving a trailing separator.
      {"a, b", comma, "--set", "", "a, b, "},
      // Only the first of two equal items goes; the other keeps its place.
      {"a, b, a", comma, "--del", "a", "b, a"},
      // An equal item already in the list stays where it is.
      {"a, b, c", comma, "--set", "a", "a, b, c"},
      // Items compare exactly, letter case included.
      {"a, b", comma, "--set", "A", "a, b, A"},
      // A tab is white space to trim but not the space that selects the spaced style.
      {"a,\tb", comma, "--set", "c", "a,b,c"},
      // Unicode white space around an item is trimmed too.
      {"a,\u00a0b\u3000", comma, "--del", "b", "a"},
      {"a", comma, "--del", "x", "a"},
  });
}

TEST(UpdateList, WhiteSpaceListItems) {
  check({
      {"a\n b", space, "--set", "c", "a\n b\n c"},
      {"a b ", space, "--set", "c", "a b c"},
      {"a b c", space, "--del", "b", "a c"},
      {"\na\nb", space, "--del", "a", "\nb"},
      // No white space at all: a single space joins.
      {"a", space, "--set", "a", "a"},
      {"", space, "--set", "a", "a"},
      // A first gap of other Unicode white space is the separator.
      {"a\u2003b", space, "--set", "c", "a\u2003b\u2003c"},
      // A value that is all white space holds no items; its run becomes the separator.
      {"  ", space, "--set", "a", "a"},
  });
}

TEST(UpdateList, ExactSeparator) {
  check({
      {"a::b", std::string("::"), "--set", "c", "a::b::c"},
      {"a::b::c", std::string("::"), "--del", "b", "a::c"},
      {"a:::b", std::string("::"), "--set", "c", "a:::b::c"},
      {"a;;b", std::string(";"), "--set", "c", "a;;b;c"},
      {"", std::string("::"), "--set", "a", "a"},
      {"a", std::string("::"), "--del", "a", ""},
  });
}

TEST(UpdateList, MergeAddsLikeSet) {
  check({
      {"a, b", comma, "--merge", "c", "a, b, c"},
      {"a, b", comma, "--merge", "b", "a, b"},
      {std::nullopt, space, "--merge", "x", "x"},
  });
}

}  // namespace
}  // namespace brevaki
