#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "query/json_quote.hpp"
#include "query/printers.hpp"
#include "state/output_sink.hpp"
#include "state/run_state.hpp"

namespace brevaki {

namespace {

// The global parameters, looked up by the names that listing hands out. A listing asks for nearly
// every parameter of a file, and a DEFAULT section holds few: a filter on a name's length and last
// byte answers most asks without hashing the name.
class Defaults {
 public:
  explicit Defaults(const IniDocument& document) {
    for (Item& item : document.default_items()) {
      _filter |= filter_bit(item.first);
      _values.insert_or_assign(std::move(item.first), std::move(item.second));
    }
  }

  [[nodiscard]] bool empty() const { return _values.empty(); }

  // Whether DEFAULT holds the parameter with exactly this value.
  [[nodiscard]] bool holds(std::string_view name, std::string_view value) const {
    if ((_filter & filter_bit(name)) == 0) return false;
    const auto global = _values.find(name);
    return global != _values.end() && global->second == value;
  }

 private:
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };

  static std::uint64_t filter_bit(std::string_view name) {
    const std::size_t last = name.empty() ? 0 : static_cast<unsigned char>(name.back());
    return std::uint64_t{1} << ((name.size() * 7 + last) % 64);
  }

  std::uint64_t _filter = 0;
  std::unordered_map<std::string, std::string, NameHash, std::equal_to<>> _values;
};

// Calls list(name, value) for the parameters of the section worth listing, in document order, and
// returns how many there were: an inherited global parameter repeats what DEFAULT already says, and
// so does a parameter the section spells out with the very same value. Throws SectionNotFound.
template <class List>
std::size_t list_items(const IniDocument& document, std::string_view section,
                       const Defaults& defaults, const List& list) {
  const bool compare = section != default_section && !defaults.empty();
  std::size_t listed = 0;
  document.for_each_own_item(section, [&](std::string_view name, std::string_view value) {
    if (compare && defaults.holds(name, value)) return;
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
  list_items(document, *section, Defaults(document),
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
  const Defaults defaults(document);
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
        document, *section, Defaults(document),
        [&](std::string_view name, std::string_view value) { printer.name_value(name, value); });
  } else {
    const Defaults defaults(document);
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

// --all: every occurrence. A parameter's values in file order; a section's parameters line by
// line, repeated names and headers included; in JSON every parameter an array of values and every
// section an array of objects, one for each of its headers, so that scripts see one shape. The
// section's own lines only: an inherited global is DEFAULT's occurrence, not the section's.
class AllOccurrences {
 public:
  AllOccurrences(const IniDocument& document, Print& printer, Format format)
      : _document(document), _printer(printer), _format(format) {}

  void values(const std::string& section, const std::string& param) {
    const std::vector<std::string> values = _document.all_values(section, param);
    if (values.empty()) throw ParamNotFound(section, param);
    _printer.values(param, values, section);
  }

  // The sections as the listing without --all names them: DEFAULT first where it holds anything.
  [[nodiscard]] std::vector<std::string> sections() const {
    std::vector<std::string> names = _document.section_names();
    if (!_document.default_items().empty()) names.insert(names.begin(), std::string(default_section));
    return names;
  }

  void names(const std::optional<std::string>& section) {
    if (!section) {
      if (!_document.default_items().empty()) _printer.section_header(default_section);
      for (const std::string& name : _document.section_names_by_header()) {
        _printer.section_header(name);
      }
      return;
    }
    const bool ini = _format == Format::ini;
    // DEFAULT's headers are not occurrences of a section: its parameters stand under one.
    const bool global = *section == default_section;
    if (ini && global) _printer.section_header(*section);
    const std::size_t blocks = _document.header_count(*section);
    std::size_t next_block = 0;
    const auto headers_up_to = [&](std::size_t block) {
      if (!ini || global) return;
      for (; next_block <= block && next_block < blocks; ++next_block) {
        _printer.section_header(*section);
      }
    };
    _document.for_each_occurrence(
        *section, [&](std::size_t block, std::string_view name, std::string_view value) {
          headers_up_to(block);
          _printer.name_value(name, ini ? OptionalText(value) : std::nullopt);
        });
    if (blocks > 0) headers_up_to(blocks - 1);
  }

  void lines(const std::optional<std::string>& section) {
    const std::vector<std::string> names =
        section ? std::vector<std::string>{*section} : sections();
    for (const std::string& name : names) {
      bool listed = false;
      _document.for_each_occurrence(
          name, [&](std::size_t, std::string_view item_name, std::string_view value) {
            _printer.name_value(item_name, value, name);
            listed = true;
          });
      if (!listed) _printer.name_value(std::nullopt, std::nullopt, name);
    }
  }

  // One JSON text on a line of its own.
  [[nodiscard]] std::string json(const std::optional<std::string>& section) const {
    if (section) return section_json(*section) + "\n";
    std::string text = "{";
    for (const std::string& name : sections()) {
      if (text.size() > 1) text += ",";
      text += json_quote(name);
      text += ":";
      text += section_json(name);
    }
    return text + "}\n";
  }

 private:
  [[nodiscard]] std::string section_json(const std::string& section) const {
    const std::vector<std::vector<NamedValues>> blocks =
        _document.grouped_occurrences(section, IniDocument::Grouping::by_header);
    std::string text = "[";
    for (const auto& params : blocks) {
      if (text.size() > 1) text += ",";
      text += "{";
      bool first = true;
      for (const auto& [name, values] : params) {
        if (!first) text += ",";
        first = false;
        text += json_quote(name);
        text += ":[";
        for (std::size_t k = 0; k < values.size(); ++k) {
          if (k > 0) text += ",";
          text += json_quote(shown_value(values[k]));
        }
        text += "]";
      }
      text += "}";
    }
    return text + "]";
  }

  const IniDocument& _document;
  Print& _printer;
  Format _format;
};

void get_all(const IniDocument& document, Print& printer, Format format,
             const std::optional<std::string>& section, const std::optional<std::string>& param) {
  AllOccurrences all(document, printer, format);
  if (section && param) {
    all.values(*section, *param);
    printer.end_operation();
    return;
  }
  switch (format) {
    case Format::json:
      // The whole text at once, written where the printer writes: a failure prints nothing.
      standard_output().write(all.json(section));
      return;
    case Format::lines:
      all.lines(section);
      break;
    case Format::sh:  // refused with the options: a shell variable holds one value
    case Format::plain:
    case Format::ini:
      all.names(section);
      break;
  }
  printer.end_operation();
}

}  // namespace

void RunState::command_get() {
  if (all_occurrences) {
    get_all(*document, *printer, format, section, param);
    return;
  }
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
