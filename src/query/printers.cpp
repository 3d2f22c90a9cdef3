#include "query/printers.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "ini/failures.hpp"
#include "ini/line_syntax.hpp"
#include "query/json_quote.hpp"
#include "query/shell_quote.hpp"
#include "state/run_state.hpp"

namespace brevaki {

namespace {

// An empty argument behaves exactly like an absent one in every format.
bool given(OptionalText text) { return text && !text->empty(); }

// Writes `text` with every line feed written as `newline` instead, piece by piece, so that a long
// value is never copied just to be printed.
void write_with_newlines_as(OutputSink& out, std::string_view text, std::string_view newline) {
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string_view::npos;
       end = text.find('\n', start)) {
    out.write(text.substr(start, end - start));
    out.write(newline);
    start = end + 1;
  }
  out.write(text.substr(start));
}

// Copies the text to `at` and returns where it ends.
inline char* copy_to(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

}  // namespace

// The placeholder of a line without a delimiter must never reach the output, also where
// continuation lines follow the bare name and the value goes on below it.
std::string_view shown_value(OptionalText value) {
  if (!value) return {};
  std::string_view shown = *value;
  if (is_bare_name_value(shown)) shown.remove_prefix(bare_name_value.size());
  return shown;
}

void Print::section_header(std::string_view section) {
  _out.write(section);
  _out.write("\n");
}

void Print::name_value(OptionalText name, OptionalText value, OptionalText /*section*/) {
  _out.write(given(name) ? *name : shown_value(value));
  _out.write("\n");
}

void Print::values(std::string_view /*name*/, std::span<const std::string> values,
                   std::string_view /*section*/) {
  for (const std::string& value : values) Print::name_value(std::nullopt, value);
}

void PrintIni::values(std::string_view name, std::span<const std::string> values,
                      std::string_view /*section*/) {
  for (const std::string& value : values) name_value(name, value);
}

void PrintLines::values(std::string_view name, std::span<const std::string> values,
                        std::string_view section) {
  for (const std::string& value : values) name_value(name, value, section);
}

void PrintIni::section_header(std::string_view section) {
  _out.write("[");
  _out.write(section);
  _out.write("]\n");
}

void PrintIni::name_value(OptionalText name, OptionalText value, OptionalText /*section*/) {
  _out.write(name.value_or(""));
  _out.write(_sep);
  _out.write("=");
  _out.write(_sep);
  // Continuation lines must start with white space to be read back as part of the value.
  write_with_newlines_as(_out, shown_value(value), "\n ");
  _out.write("\n");
}

void PrintLines::name_value(OptionalText name, OptionalText value, OptionalText section) {
  const std::string_view shown = shown_value(value);
  // The line of nearly every parameter of a listing, handed over as one write.
  if (given(section) && given(name) && !shown.empty() &&
      line_syntax::find_in_line(shown, '\n', 0) == std::string_view::npos) {
    const std::size_t size = section->size() + name->size() + shown.size() + 9;
    if (char* at = _out.room(size)) {
      at = copy_to(at, "[ ");
      at = copy_to(at, *section);
      at = copy_to(at, " ] ");
      at = copy_to(at, *name);
      at = copy_to(at, " = ");
      at = copy_to(at, shown);
      *at = '\n';
      _out.commit(size);
      return;
    }
    _out.write_pieces({"[ ", *section, " ] ", *name, " = ", shown, "\n"});
    return;
  }
  if (given(section)) {
    _out.write("[ ");
    _out.write(*section);
    _out.write(given(name) ? " ] " : " ]");
  }
  if (given(name)) _out.write(*name);
  if (!shown.empty()) {
    _out.write(" = ");
    // One parameter per line is the point of this format, so a line feed is written escaped.
    write_with_newlines_as(_out, shown, "\\n");
  }
  _out.write("\n");
}

void PrintSh::name_value(OptionalText name, OptionalText value, OptionalText section) {
  std::string line(name.value_or(""));
  if (given(section) && given(name)) line = std::string(*section) + "_" + line;
  if (!valid_sh_identifier(line)) {
    throw Fatal("Invalid sh identifier \"" + line + "\"");
  }
  line += "=";
  line += shell_quote(shown_value(value));
  line += "\n";
  _out.write(line);
}

void PrintSh::values(std::string_view /*name*/, std::span<const std::string> values,
                     std::string_view /*section*/) {
  std::string line;
  for (const std::string& value : values) {
    if (!line.empty()) line += ' ';
    // An empty word must stay a word: shell_quote writes it as ''.
    line += shell_quote(shown_value(value));
  }
  line += "\n";
  _out.write(line);
}

bool PrintSh::valid_sh_identifier(std::string_view identifier) {
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto is_allowed = [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_';
  };
  if (identifier.empty() || is_digit(identifier.front())) return false;
  return std::all_of(identifier.begin(), identifier.end(), is_allowed);
}

void PrintJson::section_header(std::string_view section) {
  if (_in_section) _text += "}";
  if (!_object_empty) _text += ",";
  _text += json_quote(section);
  _text += ":{";
  _object_empty = false;
  _in_section = true;
  _section_empty = true;
}

void PrintJson::name_value(OptionalText name, OptionalText value, OptionalText /*section*/) {
  if (!given(name)) {
    _text = json_quote(shown_value(value));
    _single_value = true;
    return;
  }
  bool& empty = _in_section ? _section_empty : _object_empty;
  if (!empty) _text += ",";
  empty = false;
  _text += json_quote(*name);
  _text += ":";
  _text += json_quote(shown_value(value));
}

void PrintJson::values(std::string_view /*name*/, std::span<const std::string> values,
                       std::string_view /*section*/) {
  _text = "[";
  for (const std::string& value : values) {
    if (_text.size() > 1) _text += ",";
    _text += json_quote(shown_value(value));
  }
  _text += "]";
  _single_value = true;
}

void PrintJson::end_operation() {
  std::string line = _single_value ? std::move(_text) : "{" + _text + (_in_section ? "}}" : "}");
  line += "\n";
  _text.clear();
  _in_section = false;
  _section_empty = true;
  _object_empty = true;
  _single_value = false;
  _out.write(line);
}

}  // namespace brevaki
