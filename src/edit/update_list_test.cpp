#include "edit/update_list.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "state/run_state.hpp"

namespace brevaki::update_list_test {
namespace {

// What a bare name's missing value stands as in the document.
const std::string placeholder(no_arg);

const ListSeparator comma{};
const ListSeparator space = ListSeparator::from_option("");
ListSeparator exact(std::string text) { return ListSeparator::from_option(std::move(text)); }
constexpr ListChange add_item = ListChange::add;
constexpr ListChange remove_item = ListChange::remove;

std::string describe(const ListSeparator& separator) {
  switch (separator.kind) {
    case ListSeparator::Kind::comma:
      return "comma";
    case ListSeparator::Kind::white_space:
      return "white space";
    case ListSeparator::Kind::exact:
      return "\"" + separator.text + "\"";
  }
  return {};
}

struct Row {
  std::optional<std::string> current;
  ListSeparator separator;
  ListChange change;
  std::string item;
  std::string result;
};

void check(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE("current=\"" + row.current.value_or("<absent>") + "\" separator " +
                 describe(row.separator) + (row.change == add_item ? " add \"" : " remove \"") +
                 row.item + "\"");
    EXPECT_EQ(update_list(row.current, row.item, row.change, row.separator), row.result);
  }
}

TEST(UpdateList, WorkedExamples) {
  check({
      {"a, b", comma, add_item, "c", "a, b, c"},
      {"a,b", comma, add_item, "c", "a,b,c"},
      {"a", comma, add_item, "b", "a, b"},
      {"a , b", comma, add_item, "c", "a, b, c"},
      {"a, b", comma, add_item, "b", "a, b"},
      {"a, b, c", comma, remove_item, "b", "a, c"},
      {"a ,b", comma, remove_item, "x", "a, b"},
      {"a, a", comma, remove_item, "a", "a"},
      {"a", comma, remove_item, "a", ""},
      {"a,,b", comma, add_item, "c", "a,,b,c"},
      {"a,b,", comma, add_item, "c", "a,b,,c"},
      {"a", comma, add_item, "b,c", "a, b,c"},
      {"", comma, add_item, "a", "a"},
      {std::nullopt, comma, add_item, "a", "a"},
      {placeholder, comma, add_item, "a", "a"},
      // A bare name with continuation lines: its value is the lines after the placeholder.
      {placeholder + "\n,", comma, add_item, "w", ",,w"},
      {placeholder + "\na\nb", space, add_item, "c", placeholder + "\na\nb\nc"},
      {placeholder + "\na", comma, remove_item, "a", ""},
      // The placeholder alone is the empty list, whatever the item holds.
      {placeholder, space, add_item, "\nx", "\nx"},
      {"a b", space, add_item, "c", "a b c"},
      {"a\tb", space, add_item, "c", "a\tb\tc"},
      {"a  b", space, add_item, "c", "a  b  c"},
      {"a", space, add_item, "b", "a b"},
      {" a b", space, add_item, "c", "a b c"},
      {"\na\nb", space, add_item, "c", "\na\nb\nc"},
      {"\r\na\r\nb", space, add_item, "c", "\r\na\r\nb\r\nc"},
      {"\n\na\nb", space, add_item, "c", "a\n\nb\n\nc"},
      {"a:b", exact(":"), add_item, "c", "a:b:c"},
      {"a: b", exact(":"), remove_item, "b", "a: b"},
  });
}

TEST(UpdateList, CommaListItems) {
  check({
      // The item is taken as given: " b" is not the stored "b".
      {"a, b", comma, remove_item, " b", "a, b"},
      // An explicit empty item is appended, leaving a trailing separator.
      {"a, b", comma, add_item, "", "a, b, "},
      // Only the first of two equal items goes; the other keeps its place.
      {"a, b, a", comma, remove_item, "a", "b, a"},
      // An equal item already in the list stays where it is.
      {"a, b, c", comma, add_item, "a", "a, b, c"},
      // Items compare exactly, letter case included.
      {"a, b", comma, add_item, "A", "a, b, A"},
      // A tab is white space to trim but not the space that selects the spaced style.
      {"a,\tb", comma, add_item, "c", "a,b,c"},
      // Unicode white space around an item is trimmed too.
      {"a,\u00a0b\u3000", comma, remove_item, "b", "a"},
      {"a", comma, remove_item, "x", "a"},
  });
}

TEST(UpdateList, WhiteSpaceListItems) {
  check({
      {"a\n b", space, add_item, "c", "a\n b\n c"},
      {"a b ", space, add_item, "c", "a b c"},
      {"a b c", space, remove_item, "b", "a c"},
      {"\na\nb", space, remove_item, "a", "\nb"},
      // No white space at all: a single space joins.
      {"a", space, add_item, "a", "a"},
      {"", space, add_item, "a", "a"},
      // A first gap of other Unicode white space is the separator.
      {"a\u2003b", space, add_item, "c", "a\u2003b\u2003c"},
      // A value that is all white space holds no items; its run becomes the separator.
      {"  ", space, add_item, "a", "a"},
  });
}

TEST(UpdateList, ExactSeparator) {
  check({
      {"a::b", exact("::"), add_item, "c", "a::b::c"},
      {"a::b::c", exact("::"), remove_item, "b", "a::c"},
      {"a:::b", exact("::"), add_item, "c", "a:::b::c"},
      {"a;;b", exact(";"), add_item, "c", "a;;b;c"},
      {"", exact("::"), add_item, "a", "a"},
      {"a", exact("::"), remove_item, "a", ""},
  });
}

TEST(UpdateList, AddOfAnAbsentOrPresentItem) {
  check({
      {"a, b", comma, add_item, "c", "a, b, c"},
      {"a, b", comma, add_item, "b", "a, b"},
      {std::nullopt, space, add_item, "x", "x"},
  });
}

}  // namespace
}  // namespace brevaki::update_list_test
