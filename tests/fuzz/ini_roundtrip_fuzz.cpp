// Loads any bytes as an INI text and checks the document's promises: an unedited document writes
// its text back byte for byte; after edits, the written text loads again into the same sections and
// parameters that the edited document reports. The first input byte picks the document's options
// and the edits; the rest is the text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/promise.hpp"
#include "ini/failures.hpp"
#include "ini/ini_document.hpp"
#include "ini/line_syntax.hpp"
#include "ini/line_source.hpp"

namespace {

using brevaki::IniDocument;

using brevaki::fuzz::check;

// Edits whose names and values all read back as written, chosen by a generator seeded from the
// input.
void edit(IniDocument& doc, std::uint32_t seed) {
  static const std::vector<std::string> values = {"", "v", "x y", "a\nb\nc", "1;2", "\xC3\xA4"};
  std::uint32_t state = seed;
  const auto pick = [&state](std::size_t count) {
    state = state * 1103515245u + 12345u;
    return static_cast<std::size_t>(state >> 8u) % count;
  };
  for (int step = 0; step < 8; ++step) {
    const std::vector<std::string> sections = doc.section_names();
    const std::string section =
        sections.empty() || pick(3) == 0 ? "DEFAULT" : sections[pick(sections.size())];
    const brevaki::Items items = doc.section_items(section);
    const std::string name = items.empty() || pick(2) == 0 ? "n" + std::to_string(pick(4))
                                                           : items[pick(items.size())].first;
    const std::string& value = values[pick(values.size())];
    switch (pick(6)) {
      case 0:
      case 1:
        doc.set_value(section, name, value);
        break;
      case 2:
        doc.create_section("c" + std::to_string(pick(3)));
        break;
      case 3:
        doc.delete_param(section, name);
        break;
      case 4:
        doc.delete_section(section);
        break;
      default:
        doc.tidy_layout();
        break;
    }
  }
}

void check_reloads_the_same(const IniDocument& doc, brevaki::NameCase name_case) {
  const auto text = std::make_shared<const std::string>(doc.serialize());
  IniDocument again(name_case);
  brevaki::TextBuffer buffer(text);
  try {
    again.load(buffer);
  } catch (const brevaki::ParseError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    check(false, "edited text loads again");
  }
  check(again.serialize() == *text, "edited text round-trips");
  check(again.section_names() == doc.section_names(), "same sections after reloading");
  check(again.default_items() == doc.default_items(), "same globals after reloading");
  for (const std::string& section : doc.section_names()) {
    check(again.section_items(section) == doc.section_items(section),
          "same parameters after reloading");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const auto text =
      std::make_shared<const std::string>(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto name_case =
      (control & 1u) != 0 ? brevaki::NameCase::preserve : brevaki::NameCase::fold;
  const auto delimiters =
      (control & 2u) != 0 ? brevaki::Delimiters::tight : brevaki::Delimiters::spaced;
  const bool with_default = (control & 4u) != 0;

  IniDocument doc(name_case, delimiters);
  std::string expected = *text;
  try {
    if (with_default) {
      brevaki::TextBuffer source(text);
      doc.load(source, {}, brevaki::HeaderInFront::added);
      // The header goes in front of the first line, behind the text's byte-order mark.
      const std::string_view mark = brevaki::line_syntax::byte_order_mark;
      expected = text->starts_with(mark)
                     ? std::string(mark) + "[DEFAULT]\n" + text->substr(mark.size())
                     : "[DEFAULT]\n" + *text;
    } else {
      brevaki::TextBuffer source(text);
      doc.load(source);
    }
  } catch (const brevaki::ParseError&) {
    return 0;
  }
  check(doc.serialize() == expected, "unedited document writes its text back");

  std::uint32_t seed = control;
  for (std::size_t i = 1; i < size; ++i) seed = seed * 31u + data[i];
  edit(doc, seed);
  check_reloads_the_same(doc, name_case);
  return 0;
}
