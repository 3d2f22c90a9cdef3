#include "edit/update_list.hpp"

#include <cstddef>
#include <optional>
#include <vector>

#include "state/run_state.hpp"
#include "ini/failures.hpp"
#include "ini/text.hpp"

namespace brevaki {

namespace {

// The items of a list value and the separator that joins them again.
struct List {
  std::vector<std::string> items;
  std::string separator;
};

// Byte length of the white-space run that starts at `pos` (whole characters only).
std::size_t space_run(std::string_view s, std::size_t pos) {
  return text::leading_space(s.substr(pos));
}

// Byte length of the run of characters other than white space that starts at `pos`.
std::size_t word_run(std::string_view s, std::size_t pos) {
  std::size_t end = pos;
  while (end < s.size()) {
    std::size_t next = end;
    if (text::is_space(text::decode(s, next))) break;
    end = next;
  }
  return end - pos;
}

std::vector<std::string> split_at(std::string_view s, std::string_view sep) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t found = s.find(sep); found != std::string_view::npos;
       found = s.find(sep, start)) {
    pieces.emplace_back(s.substr(start, found - start));
    start = found + sep.size();
  }
  pieces.emplace_back(s.substr(start));
  return pieces;
}

// Whether a space stands next to one of the value's commas.
bool spaced_commas(std::string_view value) {
  const auto space = [&](std::size_t at) { return at < value.size() && value[at] == ' '; };
  for (std::size_t at = value.find(','); at != std::string_view::npos;
       at = value.find(',', at + 1)) {
    if ((at > 0 && space(at - 1)) || space(at + 1)) return true;
  }
  return false;
}

// A value that spaces its commas (or has a single item) keeps the spaced style; "a,b" stays tight,
// and so does "a,b c", whose space is an item's own.
List split_comma_list(std::string_view value) {
  const bool spaced = value.find(',') == std::string_view::npos || spaced_commas(value);
  List list{.items = split_at(value, ","), .separator = spaced ? ", " : ","};
  for (std::string& item : list.items) item = std::string(text::trim(item));
  return list;
}

// The first gap of the value is the separator written back, so a list kept one item per line stays
// that way. A single leading line break survives as an empty first item; a longer leading run is
// taken for the separator and lost.
List split_space_list(std::string_view value) {
  List list;
  const std::size_t first_word = word_run(value, 0);
  const std::size_t first_gap = space_run(value, first_word);
  list.separator = first_gap == 0 ? " " : std::string(value.substr(first_word, first_gap));
  if ((list.separator == "\n" || list.separator == "\r\n") && value.starts_with(list.separator)) {
    list.items.emplace_back();
  }
  std::size_t pos = space_run(value, 0);
  while (pos < value.size()) {
    const std::size_t length = word_run(value, pos);
    list.items.emplace_back(value.substr(pos, length));
    pos += length;
    pos += space_run(value, pos);
  }
  return list;
}

List split_list(std::string_view value, const ListSeparator& separator) {
  switch (separator.kind) {
    case ListSeparator::Kind::comma:
      return split_comma_list(value);
    case ListSeparator::Kind::white_space:
      return split_space_list(value);
    case ListSeparator::Kind::exact:
      return List{.items = split_at(value, separator.text), .separator = separator.text};
  }
  return {};
}

// The separator of a list that has no items yet.
std::string initial_separator(const ListSeparator& separator) {
  switch (separator.kind) {
    case ListSeparator::Kind::comma:
      return ", ";
    case ListSeparator::Kind::white_space:
      return "";
    case ListSeparator::Kind::exact:
      return separator.text;
  }
  return {};
}

// Whether the item, as the list reads it back, would split into more than one.
bool holds_separator(std::string_view item, const ListSeparator& separator) {
  switch (separator.kind) {
    case ListSeparator::Kind::comma:
      return item.find(',') != std::string_view::npos;
    case ListSeparator::Kind::white_space:
      return word_run(item, 0) < item.size();
    case ListSeparator::Kind::exact:
      return item.find(separator.text) != std::string_view::npos;
  }
  return false;
}

// The separator as the refusal of an item names it; nothing for any white space.
std::optional<std::string> named_separator(const ListSeparator& separator) {
  switch (separator.kind) {
    case ListSeparator::Kind::comma:
      return ",";
    case ListSeparator::Kind::white_space:
      return std::nullopt;
    case ListSeparator::Kind::exact:
      return separator.text;
  }
  return std::nullopt;
}

// Items are compared and stored without the white space around them. Splitting at commas or at
// white space trims every item anyway; with a given separator, reading the value back trims the
// first and the last item, so an item that kept its white space would be another one there.
bool same_item(std::string_view listed, std::string_view item) {
  return text::trim(listed) == text::trim(item);
}

void add_item(List& list, std::string_view item, const ListSeparator& separator) {
  for (const std::string& listed : list.items) {
    if (same_item(listed, item)) return;
  }
  const std::string_view added = text::trim(item);
  if (holds_separator(added, separator)) {
    throw UnlistableItem(std::string(item), named_separator(separator));
  }
  list.items.emplace_back(added);
}

// Every item equal to it goes, so that removing it again finds none.
void remove_item(List& list, std::string_view item) {
  std::erase_if(list.items, [&](const std::string& listed) { return same_item(listed, item); });
}

std::string join(const List& list) {
  std::string joined;
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    if (i > 0) joined += list.separator;
    joined += list.items[i];
  }
  return joined;
}

}  // namespace

std::string update_list(std::optional<std::string_view> current, std::string_view item,
                        ListChange change, const ListSeparator& separator) {
  List list{.separator = initial_separator(separator)};
  std::string_view text = current.value_or(std::string_view());
  // A bare name's value is what follows bare_name_value, which must never become part of an item:
  // it is no text, and the line would be written as the name alone.
  const bool bare_name = is_bare_name_value(text);
  if (bare_name) text.remove_prefix(bare_name_value.size());
  if (!text.empty()) list = split_list(text, separator);
  // A merged bare name comes as bare_name_value too: its value, and so the item, is what follows
  // it.
  if (is_bare_name_value(item)) item.remove_prefix(bare_name_value.size());

  // The item is compared and stored as the list will read it back, so that the same change made
  // again finds it done.
  switch (change) {
    case ListChange::add:
      add_item(list, item, separator);
      break;
    case ListChange::remove:
      remove_item(list, item);
      break;
  }
  std::string joined = join(list);
  // Items that still begin on the next line stay under the bare name, whose line holds the name
  // alone.
  if (bare_name && !text.empty() && (joined.starts_with('\n') || joined.starts_with("\r\n"))) {
    joined.insert(0, bare_name_value);
  }
  return joined;
}

}  // namespace brevaki
