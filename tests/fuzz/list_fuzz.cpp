// Checks the list updater against a small model of its rules, on values and items built from a few
// pieces that matter: commas, colons, every kind of white space the updater knows (ASCII, a control
// separator and a no-break space), a multi-byte letter and plain letters. The first byte picks the
// separator and the operation; a 0xFF byte ends the value, the rest is the item.
//
// The rules: "," lists are split at every "," and each item trimmed; they are joined again with
// ", " when the value had a blank in it or a single item, with "," otherwise. A given separator
// splits exactly and joins with itself. White-space lists are split at runs of white space and
// joined with the value's first gap (" " when there is none), and a value that begins with the line
// break it uses as separator keeps an empty first item. An absent or empty value or the placeholder
// is the empty list. Items are compared, and the item stored, without the white space around them.
// --set appends an item that is not there yet, and refuses one that holds the separator; --del
// removes every occurrence.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit/update_list.hpp"
#include "fuzz/promise.hpp"
#include "ini/failures.hpp"
#include "state/run_state.hpp"

namespace {

using brevaki::fuzz::check;

const std::vector<std::string> spaces = {" ", "\t", "\n", "\r", "\x1C", "\xC2\xA0"};
const std::vector<std::string> pieces = {"a",  "b",  "c",  ",",    ":",        " ",
                                         "\t", "\n", "\r", "\x1C", "\xC2\xA0", "\xC3\xA4"};

using Tokens = std::vector<std::string>;

bool is_space(const std::string& token) {
  return std::find(spaces.begin(), spaces.end(), token) != spaces.end();
}

std::string joined(const Tokens& tokens) {
  std::string text;
  for (const std::string& token : tokens) text += token;
  return text;
}

std::string join(const std::vector<std::string>& items, const std::string& separator) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) text += (i > 0 ? separator : "") + items[i];
  return text;
}

struct ModelList {
  std::vector<std::string> items;
  std::string separator;
};

ModelList comma_list(const Tokens& value) {
  const std::string text = joined(value);
  // Spaced where a space stands next to a comma, or where there is no comma: a space inside an
  // item says nothing of how the list is joined.
  bool spaced = text.find(',') == std::string::npos;
  for (std::size_t at = text.find(','); at != std::string::npos; at = text.find(',', at + 1)) {
    spaced = spaced || (at > 0 && text[at - 1] == ' ') || (at + 1 < text.size() && text[at + 1] == ' ');
  }
  ModelList list{.separator = spaced ? ", " : ","};
  Tokens item;
  const auto finish = [&] {
    std::size_t begin = 0;
    std::size_t end = item.size();
    while (begin < end && is_space(item[begin])) ++begin;
    while (end > begin && is_space(item[end - 1])) --end;
    list.items.push_back(joined(Tokens(item.begin() + static_cast<std::ptrdiff_t>(begin),
                                       item.begin() + static_cast<std::ptrdiff_t>(end))));
    item.clear();
  };
  for (const std::string& token : value) {
    if (token == ",") {
      finish();
    } else {
      item.push_back(token);
    }
  }
  finish();
  return list;
}

ModelList separated_list(const std::string& text, const std::string& separator) {
  ModelList list{.separator = separator};
  std::size_t start = 0;
  for (std::size_t found = text.find(separator); found != std::string::npos;
       found = text.find(separator, start)) {
    list.items.push_back(text.substr(start, found - start));
    start = found + separator.size();
  }
  list.items.push_back(text.substr(start));
  return list;
}

ModelList space_list(const Tokens& value) {
  ModelList list;
  std::size_t at = 0;
  while (at < value.size() && !is_space(value[at])) ++at;
  std::string gap;
  while (at < value.size() && is_space(value[at])) gap += value[at++];
  list.separator = gap.empty() ? " " : gap;
  if ((gap == "\n" || gap == "\r\n") && joined(value).starts_with(gap)) list.items.emplace_back();
  std::string word;
  for (const std::string& token : value) {
    if (!is_space(token)) {
      word += token;
    } else if (!word.empty()) {
      list.items.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) list.items.push_back(word);
  return list;
}

ModelList model_list(const std::optional<Tokens>& value, const std::optional<std::string>& sep) {
  if (!value || value->empty()) return {.separator = sep.value_or(", ")};
  if (!sep) return comma_list(*value);
  if (sep->empty()) return space_list(*value);
  return separated_list(joined(*value), *sep);
}

// The text without the white-space pieces at its ends. No other piece ends or begins with the
// bytes of one.
std::string trimmed(std::string text) {
  for (bool again = true; again;) {
    again = false;
    for (const std::string& space : spaces) {
      if (text.starts_with(space)) {
        text.erase(0, space.size());
        again = true;
      }
      if (text.ends_with(space)) {
        text.erase(text.size() - space.size());
        again = true;
      }
    }
  }
  return text;
}

bool holds_separator(const std::string& item, const std::optional<std::string>& sep) {
  if (!sep) return item.find(',') != std::string::npos;
  if (sep->empty()) {
    return std::any_of(spaces.begin(), spaces.end(),
                       [&](const std::string& space) { return item.find(space) != item.npos; });
  }
  return item.find(*sep) != std::string::npos;
}

// The updated list, or nothing where the item is refused.
std::optional<std::string> model_update(const std::optional<Tokens>& value, const std::string& item,
                                        std::string_view mode,
                                        const std::optional<std::string>& sep) {
  ModelList list = model_list(value, sep);
  const std::string wanted = trimmed(item);
  std::vector<std::string> kept;
  bool found = false;
  for (const std::string& listed : list.items) {
    const bool equal = trimmed(listed) == wanted;
    found = found || equal;
    if (mode == "--set" || !equal) kept.push_back(listed);
  }
  if (mode == "--set" && !found) {
    if (holds_separator(wanted, sep)) return std::nullopt;
    kept.push_back(wanted);
  }
  return join(kept, list.separator);
}

// What the updater makes of it, or nothing where it refuses the item.
std::optional<std::string> attempt(const std::optional<std::string>& current,
                                   const std::string& item, brevaki::ListChange change,
                                   const brevaki::ListSeparator& separator) {
  try {
    return brevaki::update_list(current, item, change, separator);
  } catch (const brevaki::UnlistableItem&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const std::optional<std::string> separators[] = {std::nullopt, "", ":", ", "};
  const std::optional<std::string>& sep = separators[control & 3U];
  const std::string_view mode = (control & 4U) != 0 ? "--del" : "--set";
  const bool absent = (control & 8U) != 0;

  Tokens value;
  std::string item;
  bool in_item = false;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0xFF) {
      in_item = true;
      continue;
    }
    const std::string& piece = pieces[data[i] % pieces.size()];
    if (in_item) {
      item += piece;
    } else {
      value.push_back(piece);
    }
  }
  const std::optional<Tokens> current = absent ? std::nullopt : std::optional<Tokens>(value);
  const std::optional<std::string> current_text =
      absent ? std::nullopt : std::optional<std::string>(joined(value));

  const brevaki::ListChange change =
      mode == "--del" ? brevaki::ListChange::remove : brevaki::ListChange::add;
  const brevaki::ListSeparator separator =
      sep ? brevaki::ListSeparator::from_option(*sep) : brevaki::ListSeparator{};
  const std::optional<std::string> updated = attempt(current_text, item, change, separator);
  check(updated == model_update(current, item, mode, sep), "the updater follows its rules");
  check(attempt(std::string(brevaki::bare_name_value), item, change, separator) ==
            attempt(std::nullopt, item, change, separator),
        "the placeholder is the empty list");
  return 0;
}
