#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "query/printers.hpp"
#include "state/run_state.hpp"

namespace brevaki {

namespace {

// Looked up by the views that listing hands out, without a string for each.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>{}(name);
  }
};
using Defaults = std::unordered_map<std::string, std::string, NameHash, std::equal_to<>>;

Defaults defaults_of(const IniDocument& document) {
  Defaults defaults;
  for (Item& item : document.default_items()) {
    defaults.insert_or_assign(std::move(item.first), std::move(item.second));
  }
  return defaults;
}

// Calls list(name, value) for the parameters of the section worth listing, in document order, and
// returns how many there were: an inherited global parameter repeats what DEFAULT already says, and
// so does a parameter the section spells out with the very same value. Throws SectionNotFound.
template <class List>
std::size_t list_items(const IniDocument& document, std::string_view section,
                       const Defaults& defaults, const List& list) {
  const bool compare = section != default_section && !defaults.empty();
  std::size_t listed = 0;
  document.for_each_own_item(section, [&](std::string_view name, std::string_view value) {
    if (compare) {
      const auto global = defaults.find(name);
      if (global != defaults.end() && global->second == value) return;
    }
    list(name, value);
    ++listed;
  });
  return listed;
}

// The default format and "ini": section names, or the parameters of one section, or one value.
void get_names_or_ini(const IniDocument& document, Print& printer, Format format,
                      const std::optional<std::string>& section,
                      const std::optional<std::string>& param) {
  const bool ini = format == Format::ini;
  if (!section) {
    // An empty DEFAULT is not worth naming, even when the file spells out its header.
    if (!document.default_items().empty()) printer.section_header(default_section);
    for (const std::string& name : document.section_names()) printer.section_header(name);
    return;
  }
  if (param) {
    const std::string value = document.get_value(*section, *param);
    printer.name_value(ini ? OptionalText(*param) : std::nullopt, value);
    return;
  }
  // The header goes out before the items are asked for: a missing section shows it, then fails.
  if (ini) printer.section_header(*section);
  list_items(document, *section, defaults_of(document),
             [&](std::string_view name, std::string_view value) {
               printer.name_value(name, ini ? OptionalText(value) : std::nullopt);
             });
}

// "lines" and "sh": every parameter as a line of its own, of one section or of all of them.
void get_lines_or_sh(const IniDocument& document, Print& printer, Format format,
                     const std::optional<std::string>& section,
                     const std::optional<std::string>& param) {
  const bool sh = format == Format::sh;
  if (section && param) {
    const std::string value = document.get_value(*section, *param);
    printer.name_value(*param, value, sh ? std::nullopt : OptionalText(*section));
    return;
  }
  const Defaults defaults = defaults_of(document);
  std::vector<std::string> sections;
  if (section) {
    sections.push_back(*section);
  } else {
    sections = document.section_names();
    if (!defaults.empty()) sections.insert(sections.begin(), std::string(default_section));
  }
  for (const std::string& name : sections) {
    // Shell variables of one named section, and the globals, need no prefix to be told apart.
    const OptionalText print_section =
        sh && (section || name == default_section) ? std::nullopt : OptionalText(name);
    const std::size_t listed = list_items(
        document, name, defaults, [&](std::string_view item_name, std::string_view item_value) {
          printer.name_value(item_name, item_value, print_section);
        });
    if (listed == 0 && !sh) printer.name_value(std::nullopt, std::nullopt, print_section);
  }
}

// "json": what "lines" lists, as one JSON text.
void get_json(const IniDocument& document, Print& printer,
              const std::optional<std::string>& section, const std::optional<std::string>& param) {
  if (section && param) {
    printer.name_value(std::nullopt, document.get_value(*section, *param));
  } else if (section) {
    list_items(
        document, *section, defaults_of(document),
        [&](std::string_view name, std::string_view value) { printer.name_value(name, value); });
  } else {
    const Defaults defaults = defaults_of(document);
    std::vector<std::string> sections = document.section_names();
    if (!defaults.empty()) sections.insert(sections.begin(), std::string(default_section));
    for (const std::string& name : sections) {
      printer.section_header(name);
      list_items(document, name, defaults,
                 [&](std::string_view item_name, std::string_view item_value) {
                   printer.name_value(item_name, item_value, name);
                 });
    }
  }
}

}  // namespace

void RunState::command_get() {
  switch (format) {
    case Format::json:
      get_json(*document, *printer, section, param);
      break;
    case Format::lines:
    case Format::sh:
      get_lines_or_sh(*document, *printer, format, section, param);
      break;
    case Format::plain:
    case Format::ini:
      get_names_or_ini(*document, *printer, format, section, param);
      break;
  }
  printer->end_operation();
}

}  // namespace brevaki
