#include "edit/update_list.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ini/failures.hpp"
#include "state/run_state.hpp"

namespace brevaki::update_list_test {
namespace {

// What a bare name's missing value stands as in the document.
const std::string placeholder(bare_name_value);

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
      {"a, a", comma, remove_item, "a", ""},
      {"a", comma, remove_item, "a", ""},
      {"a,,b", comma, add_item, "c", "a,,b,c"},
      {"a,b,", comma, add_item, "c", "a,b,,c"},
      {"", comma, add_item, "a", "a"},
      {std::nullopt, comma, add_item, "a", "a"},
      {placeholder, comma, add_item, "a", "a"},
      // A bare name with continuation lines: its value is the lines after the placeholder.
      {placeholder + "\n,", comma, add_item, "w", ",,w"},
      {placeholder + "\na\nb", space, add_item, "c", placeholder + "\na\nb\nc"},
      {placeholder + "\na", comma, remove_item, "a", ""},
      // The placeholder alone is the empty list, whatever the item holds.
      {placeholder, space, add_item, "\nx", "x"},
      {placeholder, comma, add_item, placeholder, ""},
      {"a b", space, add_item, "c", "a b c"},
      {"a\tb", space, add_item, "c", "a\tb\tc"},
      {"a  b", space, add_item, "c", "a  b  c"},
      {"a", space, add_item, "b", "a b"},
      {" a b", space, add_item, "c", "a b c"},
      {"\na\nb", space, add_item, "c", "\na\nb\nc"},
      {"\r\na\r\nb", space, add_item, "c", "\r\na\r\nb\r\nc"},
      {"\n\na\nb", space, add_item, "c", "a\n\nb\n\nc"},
      {"a:b", exact(":"), add_item, "c", "a:b:c"},
      {"a: b", exact(":"), remove_item, "b", "a"},
  });
}

TEST(UpdateList, CommaListItems) {
  check({
      // The item is compared and stored as it reads back, without the white space around it.
      {"a, b", comma, remove_item, " b", "a"},
      {"a, b", comma, add_item, "b\t", "a, b"},
      {"a", comma, add_item, " b ", "a, b"},
      {"", comma, add_item, " b", "b"},
      // An explicit empty item is appended, leaving a trailing separator.
      {"a, b", comma, add_item, "", "a, b, "},
      // Every equal item goes, so that removing it again changes nothing.
      {"a, b, a", comma, remove_item, "a", "b"},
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
      {"a b", space, add_item, " c\n", "a b c"},
      {"a b", space, add_item, "\tb ", "a b"},
      {"a b a", space, remove_item, " a", "b"},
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

// A given separator splits exactly, so the items of the list keep the white space around them;
// reading the value back takes it from the first and the last one. Items are compared without it,
// and an added one is stored so, wherever it stands.
TEST(UpdateList, ExactSeparatorComparesItemsWithoutTheWhiteSpaceAround) {
  check({
      {"a", exact(":"), add_item, " b", "a:b"},
      {"a", exact(":"), add_item, "b ", "a:b"},
      {"", exact(":"), add_item, " b ", "b"},
      {"a: b", exact(":"), add_item, "b", "a: b"},
      {"a: b", exact(":"), add_item, " b", "a: b"},
      {"b:a", exact(":"), add_item, "b\t", "b:a"},
      {"a: b:c", exact(":"), remove_item, " b", "a:c"},
      {"a: b:c", exact(":"), remove_item, "b", "a:c"},
      {"b: b :c", exact(":"), remove_item, " b", "c"},
      {"a:b", exact(":"), remove_item, "b ", "a"},
  });
}

// An item that holds the separator would read back as more than one item, and adding it again
// would never find it. Removing such an item finds none and changes nothing.
TEST(UpdateList, RefusesToAddAnItemThatHoldsTheSeparator) {
  struct Refusal {
    ListSeparator separator;
    std::string item;
    std::optional<std::string> named;
  };
  for (const Refusal& row : std::vector<Refusal>{
           {comma, "b,c", ","},
           {comma, " b , c ", ","},
           {space, "b c", std::nullopt},
           {space, "b\nc", std::nullopt},
           {space, "b\xC2\xA0" "c", std::nullopt},
           {exact("::"), "b::c", "::"},
       }) {
    SCOPED_TRACE(describe(row.separator) + " item \"" + row.item + "\"");
    try {
      update_list("a", row.item, add_item, row.separator);
      ADD_FAILURE() << "added";
    } catch (const UnlistableItem& failure) {
      EXPECT_EQ(failure.item, row.item);
      EXPECT_EQ(failure.separator, row.named);
    }
    EXPECT_EQ(update_list("a", row.item, remove_item, row.separator), "a");
  }
  // Only a whole separator counts: "a:b" is one item of a "::" list.
  EXPECT_EQ(update_list("x", "a:b", add_item, exact("::")), "x::a:b");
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
