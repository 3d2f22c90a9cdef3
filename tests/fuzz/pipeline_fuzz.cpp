// Runs the whole in-memory path of an edit on any bytes: the command line, the line filter under
// the chosen ini options, the document, a sequence of --set, --del, --merge and list operations,
// and write-back, as a run of the program does between reading the file and writing it. Then checks
// what every user relies on:
//   - the written text loads again;
//   - a value set (and not touched again) reads back as set;
//   - the lines of sections that no operation named are still there, byte for byte and in order;
//   - the same operations on the written text give it back unchanged;
//   - a run that changes nothing gives the input back;
//   - under "uncomment" the written text says what it says without it: only where a new
//     parameter's line stands may differ;
//   - the pieces of the written text tell a change as the joined text does.
// Input layout: two control bytes (options, list separator, merge, number of operations,
// "uncomment"), two bytes per operation (the first one's top bit: --all), then the configuration
// text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/brevaki.hpp"
#include "fuzz/promise.hpp"
#include "ini/failures.hpp"
#include "ini/line_syntax.hpp"
#include "ini/text.hpp"
#include "output/text_pieces.hpp"

namespace {

using brevaki::Brevaki;
using brevaki::IniDocument;
using brevaki::NameCase;
using brevaki::RunState;

using brevaki::fuzz::check;

// Names and values that every option lets a line hold and read back exactly, the placeholder's
// name among them.
const std::vector<std::string> sections = {"s", "t", "DEFAULT", "u"};
const std::vector<std::string> names = {"k", "n", "x", "verbose"};
const std::vector<std::string> values = {
    "",    "v", "x y", "a\nb\nc", "1;2", "\xC3\xA4", "w,z", "brevaki_no_arg", "a = brevaki_no_arg",
    "\nb", "v"};
// List items, with white space around some, which is compared and stored as the list reads it
// back. An item that holds the list's separator is refused, and so is a list that would read as a
// comment.
const std::vector<std::string> list_items = {"v", "w", "q", "\xC3\xA4", " v", "w\t", "v,w", "v w"};

struct Plan {
  std::vector<std::string> args;  // the command line after the program name
  std::string merge_input;
  bool merge = false;
  bool list = false;
  bool ignoreindent = false;
  bool sectionspace = false;
  bool uncomment = false;
  bool reformats = false;  // nospace, space or sectionspace: untouched lines may be respaced
  // Something deleted and then set again: it comes back at the end of its section (a parameter),
  // of the text (a section) or of its list (an item), so a second run, which finds it to delete
  // again, moves it past what the first run created after it.
  bool moves_lines = false;
  bool deletes = false;           // a parameter or a section is deleted
  bool existing_checked = false;  // --existing=section or --existing: missing items fail the run
  std::set<std::string> deleted_sections;
  std::set<std::pair<std::string, std::string>> deleted_keys;
  std::set<std::string> touched_sections;  // folded
  // What each parameter must read back as after the run; nullopt for one that must be gone.
  std::map<std::pair<std::string, std::string>, std::optional<std::string>> expected;
};

std::string folded(const std::string& name) { return brevaki::text::fold_case(name); }

Plan decode(const std::uint8_t* data, std::size_t size, std::size_t& used) {
  Plan plan;
  const std::uint8_t options = data[0];
  const std::uint8_t more = data[1];
  used = 2;

  std::vector<std::string> ini;
  if ((options & 1U) != 0) ini.emplace_back("nospace");
  if ((options & 2U) != 0 && (options & 1U) == 0) ini.emplace_back("space");
  plan.sectionspace = (options & 4U) != 0;
  if (plan.sectionspace) ini.emplace_back("sectionspace");
  const bool ignoreindent = (options & 8U) != 0;
  plan.ignoreindent = ignoreindent;
  if (ignoreindent) ini.emplace_back("ignoreindent");
  plan.uncomment = (more & 128U) != 0;
  if (plan.uncomment) ini.emplace_back("uncomment");
  plan.reformats = (options & 7U) != 0;
  if (!ini.empty()) {
    std::string joined;
    for (const std::string& item : ini) joined += (joined.empty() ? "" : ",") + item;
    plan.args.push_back("--ini-options=" + joined);
  }
  plan.list = (options & 16U) != 0;
  const unsigned existing = (options >> 5U) & 3U;
  const char* const existing_words[] = {nullptr, "--existing=file", "--existing=section",
                                        "--existing"};
  if (existing_words[existing] != nullptr) plan.args.emplace_back(existing_words[existing]);
  plan.existing_checked = existing >= 2;
  const bool default_as_empty = (options & 128U) != 0;
  const auto section_word = [&](const std::string& section) {
    return section == "DEFAULT" && default_as_empty ? std::string() : section;
  };

  const unsigned separator = more & 3U;
  if (plan.list) {
    plan.args.emplace_back("--list");
    if (separator == 1) plan.args.emplace_back("--list-sep=");
    if (separator == 2) plan.args.emplace_back("--list-sep=:");
    if (separator == 3) plan.args.emplace_back("--list-sep=;");
  }
  plan.merge = (more & 4U) != 0;
  const std::size_t count = 1 + ((more >> 3U) & 7U);
  // --all, from the top bit of the first operation's byte: every control bit is taken, and the
  // operations read that byte only modulo small counts. A merge input repeats names on purpose.
  if (size > used && (data[used] & 128U) != 0) plan.args.emplace_back("--all");

  if (plan.merge) {
    // One --merge, of the whole input or into one section; the input is made of the operation
    // bytes.
    std::string last_section;
    for (std::size_t i = 0; i < count && used + 2 <= size; ++i, used += 2) {
      const std::uint8_t pick = data[used];
      const std::uint8_t value = data[used + 1];
      const std::string& section = sections[pick % sections.size()];
      if (section != last_section) plan.merge_input += "[" + section + "]\n";
      last_section = section;
      const std::string& v =
          plan.list ? list_items[value % list_items.size()] : values[value % values.size()];
      plan.merge_input += names[(pick >> 2U) % names.size()] + " = " +
                          (v.find('\n') == std::string::npos ? v : "m") + "\n";
      plan.touched_sections.insert(folded(section));
    }
    plan.args.insert(plan.args.end(), {"--merge", "cfg"});
    if ((more & 64U) != 0) {
      plan.args.push_back(section_word("t"));
      plan.touched_sections.insert("t");
    }
    plan.touched_sections.insert("default");
    return plan;
  }

  for (std::size_t i = 0; i < count && used + 2 <= size; ++i, used += 2) {
    const std::uint8_t kind = data[used];
    const std::uint8_t pick = data[used + 1];
    const std::string& section = sections[pick % sections.size()];
    const std::string& name = names[(pick >> 2U) % names.size()];
    std::string value = plan.list ? list_items[(pick >> 4U) % list_items.size()]
                                  : values[(pick >> 4U) % values.size()];
    // Under "ignoreindent" a continuation line is an indented line of its own; such values are
    // refused on the command line.
    if (ignoreindent && value.find('\n') != std::string::npos) value = "m";
    const auto key = std::make_pair(section, name);
    plan.touched_sections.insert(folded(section));
    if (plan.deleted_sections.contains(section)) plan.moves_lines = true;
    switch (kind % 5) {
      case 0:
      case 1:
        plan.args.insert(plan.args.end(), {"--set", "cfg", section_word(section), name, value});
        if (plan.deleted_keys.contains(key)) plan.moves_lines = true;
        if (plan.list) {
          plan.expected.erase(key);
        } else {
          plan.expected[key] = value;
        }
        break;
      case 2:
        plan.args.insert(plan.args.end(), {"--set", "cfg", section_word(section)});
        break;
      case 3:
        plan.args.insert(plan.args.end(), {"--del", "cfg", section_word(section), name});
        if (plan.list) plan.args.push_back(value);
        plan.deleted_keys.insert(key);
        plan.deletes = true;
        if (plan.list) {
          plan.expected.erase(key);
        } else {
          plan.expected[key] = std::nullopt;
        }
        break;
      default:
        plan.args.insert(plan.args.end(), {"--del", "cfg", section_word(section)});
        plan.deleted_sections.insert(section);
        plan.deletes = true;
        for (auto it = plan.expected.begin(); it != plan.expected.end();) {
          it = it->first.first == section ? plan.expected.erase(it) : std::next(it);
        }
        break;
    }
  }
  // A deleted section takes the inherited view of its names with it; a global of the same name
  // then shows through, so only names set or deleted after that count.
  return plan;
}

// A text loaded as the program loads its file; nothing when the program refuses it (not UTF-8, or
// a line of no known kind).
std::optional<IniDocument> load(RunState& brevaki, const std::string& bytes, NameCase name_case) {
  if (brevaki::text::invalid_utf8_offset(bytes)) return std::nullopt;
  brevaki.data = std::make_shared<const std::string>(bytes);
  try {
    return brevaki.load_text(name_case);
  } catch (const brevaki::ParseError&) {
    return std::nullopt;
  }
}

struct Outcome {
  bool loaded = false;              // the configuration text was accepted
  std::optional<std::string> text;  // the text written back; nothing when an operation failed
};

// One run of the program over the text, from the command line to the text it would write: its own
// edit step, as a run takes it between reading the file and writing it.
Outcome run(const Plan& plan, const std::string& config_text) {
  std::vector<std::string> words{"brevaki"};
  words.insert(words.end(), plan.args.begin(), plan.args.end());
  Brevaki brevaki(words);
  const std::vector<brevaki::Operation> operations = brevaki.parse_options();
  if (plan.merge) {
    brevaki.merge_input = load(brevaki, plan.merge_input, NameCase::preserve);
    check(brevaki.merge_input.has_value(), "the generated merge input loads");
  }
  brevaki.merge_input_loaded.header_in_front = brevaki.loaded.header_in_front;

  Outcome outcome;
  if (brevaki::text::invalid_utf8_offset(config_text)) return outcome;
  const auto text = std::make_shared<const std::string>(config_text);
  try {
    const brevaki::TextPieces pieces = brevaki.edit(text, operations);
    outcome.loaded = true;
    outcome.text = pieces.joined();
    check(pieces.equals(config_text) == (*outcome.text == config_text),
          "the pieces tell a change as the text does");
  } catch (const brevaki::ParseError&) {
    // Refused as the program refuses it.
  } catch (const brevaki::SectionNotFound&) {
    outcome.loaded = true;
  } catch (const brevaki::ParamNotFound&) {
    outcome.loaded = true;
  } catch (const brevaki::UnwritableValue&) {
    // A list that the edit would turn into a value that reads as a comment is refused, as the
    // program refuses it.
    outcome.loaded = true;
  } catch (const brevaki::UnlistableItem&) {
    outcome.loaded = true;
  }
  return outcome;
}

// The value as every printer shows it: a bare name's is empty.
std::string shown(std::string value) {
  if (value == brevaki::bare_name_value) return "";
  return value;
}

// The lines of a text, each with its ending.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t size = brevaki::line_syntax::first_line_size(text);
    lines.push_back(text.substr(0, size));
    text.remove_prefix(size);
  }
  return lines;
}

// The non-blank lines under headers of sections that no operation named, in order.
std::vector<std::string_view> untouched_lines(std::string_view text, const Plan& plan) {
  std::vector<std::string_view> kept;
  bool untouched = false;  // the lines before the first header are the global ones
  bool in_value = false;   // the line before was a parameter's or continued one
  for (const std::string_view whole_line : lines_of(text)) {
    const std::string_view line = brevaki::line_syntax::content(whole_line);
    const std::string_view trimmed = brevaki::text::trim(line);
    // An indented line continues the value above it, where there is one and "ignoreindent" does
    // not take the indentation away; any other line that begins with "[" after its indentation is
    // a header. What "ignoreindent" takes away is all white space, as the text functions know it
    // (form feeds and the separators U+001C to U+001F among it), not only spaces and tabs.
    const bool indented = line.starts_with(' ') || line.starts_with('\t');
    const bool continuation = indented && in_value && !plan.ignoreindent;
    const std::size_t indentation =
        plan.ignoreindent ? brevaki::text::leading_space(line) : line.find_first_not_of(" \t");
    const std::string_view header_line = line.substr(std::min(indentation, line.size()));
    const bool comment = line.starts_with('#') || line.starts_with(';') || line.starts_with('%');
    const bool is_header = !continuation && !comment && header_line.starts_with('[');
    in_value = !trimmed.empty() && !comment && !is_header;
    if (is_header) {
      const brevaki::line_syntax::Header header = brevaki::line_syntax::parse_header(header_line);
      const std::string name = folded(std::string(header.name));
      untouched = header.problem == brevaki::line_syntax::HeaderProblem::none &&
                  !plan.touched_sections.contains(name) && name != "default";
    }
    if (untouched && !trimmed.empty()) kept.push_back(whole_line);
  }
  return kept;
}

// Whether the lines of `part` stand in `whole` in order, each byte for byte with its ending. Two
// endings are the run's to give: the last line of the text gets a line feed where it has no ending
// or a lone "\r", and a line that the edits bring to the front takes the text's style.
bool is_subsequence(const std::vector<std::string_view>& part,
                    const std::vector<std::string_view>& whole) {
  using brevaki::line_syntax::content;
  std::size_t at = 0;
  for (std::size_t k = 0; k < whole.size(); ++k) {
    if (at == part.size()) break;
    const std::string_view line = whole[k];
    const bool last = k + 1 == whole.size();
    const bool same = line == part[at] ||
                      ((k == 0 || brevaki::line_syntax::ending_size(part[at]) == 0) &&
                       content(line) == content(part[at])) ||
                      (last && part[at].ends_with('\r') && line.size() == part[at].size() + 1 &&
                       line.starts_with(part[at]) && line.ends_with('\n'));
    if (same) ++at;
  }
  return at == part.size();
}

// The written text loaded again as a later --get run with the plan's options would load it.
std::optional<IniDocument> reload(const Plan& plan, const std::string& written) {
  std::vector<std::string> words{"brevaki"};
  words.insert(words.end(), plan.args.begin(), plan.args.end());
  Brevaki brevaki(words);
  std::ignore = brevaki.parse_options();
  brevaki.mode = brevaki::Mode::get;
  std::optional<IniDocument> document = load(brevaki, written, NameCase::fold);
  check(document.has_value(), "the written text loads again");
  return document;
}

void check_values(const Plan& plan, const std::string& written) {
  const std::optional<IniDocument> document = reload(plan, written);
  for (const auto& [key, value] : plan.expected) {
    const auto& [section, name] = key;
    if (!document->section_exists(section) && section != brevaki::default_section) {
      check(!value, "a section holding a value set is still there");
      continue;
    }
    if (!value) {
      check(!document->has_param(section, name), "a deleted parameter is gone");
      continue;
    }
    const std::optional<std::string> found = document->find_value(section, name);
    check(found.has_value() && shown(*found) == *value, "a value set reads back as set");
  }
}

// What a text says: the parameters of each section, with their values as shown, in no order.
using Meaning = std::map<std::string, std::map<std::string, std::string>>;

Meaning meaning(const Plan& plan, const std::string& written) {
  const std::optional<IniDocument> document = reload(plan, written);
  std::vector<std::string> written_sections = document->section_names();
  written_sections.emplace_back(brevaki::default_section);
  Meaning said;
  for (const std::string& section : written_sections) {
    std::map<std::string, std::string>& items = said[section];
    document->for_each_own_item(section, [&](std::string_view name, std::string_view value) {
      items[std::string(name)] = shown(std::string(value));
    });
  }
  return said;
}

// The plan with "uncomment" taken out of its ini options, where decode put it last.
Plan without_uncomment(Plan plan) {
  constexpr std::string_view item = "uncomment";
  for (std::string& word : plan.args) {
    if (!word.starts_with("--ini-options=") || !word.ends_with(item)) continue;
    word.resize(word.size() - item.size());
    if (word.ends_with(',')) word.pop_back();
  }
  plan.uncomment = false;
  return plan;
}

// A text with its control characters made visible, for the report of a broken promise.
std::string visible(const std::optional<std::string>& text) {
  if (!text) return "<nothing written>";
  std::string out = "\"";
  for (const char c : *text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// What a broken promise needs to be reproduced through the program itself: the command line, the
// text, what the run wrote, and what a second run wrote where there was one.
void explain(const Plan& plan, const std::string& text, const Outcome& first,
             const Outcome* again = nullptr) {
  std::string command = "brevaki";
  for (const std::string& word : plan.args) command += " '" + word + "'";
  if (!plan.merge_input.empty()) command += " < " + visible(plan.merge_input);
  std::fprintf(stderr, "command: %s\ninput: %s\nfirst: %s\n", command.c_str(),
               visible(text).c_str(), visible(first.text).c_str());
  if (again != nullptr) std::fprintf(stderr, "again: %s\n", visible(again->text).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t used = 0;
  const Plan plan = decode(data, size, used);
  if (!plan.merge && used == 2) return 0;  // no operation: the command line would be refused
  const std::string text(reinterpret_cast<const char*>(data + used), size - used);

  const Outcome first = run(plan, text);
  if (!first.loaded) return 0;

  if (first.text) {
    check_values(plan, *first.text);
    if (!plan.reformats) {
      const bool stay = is_subsequence(untouched_lines(text, plan), lines_of(*first.text));
      if (!stay) explain(plan, text, first);
      check(stay, "lines of untouched sections stay, byte for byte and in order");
    }
    if (plan.uncomment) {
      const Plan plain = without_uncomment(plan);
      const Outcome added = run(plain, text);
      check(added.text.has_value(), "uncomment fails no run that succeeds without it");
      check(meaning(plan, *first.text) == meaning(plain, *added.text),
            "uncomment changes where a new line stands, never what the text says");
    }
    const Outcome again = run(plan, *first.text);
    check(again.loaded, "the written text loads again");
    // What a first run deleted is missing for the second, which --existing makes a failure.
    const bool second_may_fail = plan.deletes && plan.existing_checked && !again.text;
    if (!plan.moves_lines && !second_may_fail) {
      if (again.text != first.text) explain(plan, text, first, &again);
      check(again.text == first.text, "the same operations twice give the text of once");
    }
  }

  // Deleting a section that is not there changes nothing; a text that ends its last line and needs
  // no reformatting comes back exactly.
  if (!plan.reformats && (text.empty() || text.ends_with('\n'))) {
    Plan nothing;
    for (const std::string& word : plan.args) {
      if (word.starts_with("--ini-options")) nothing.args.push_back(word);
    }
    nothing.args.insert(nothing.args.end(), {"--del", "cfg", "no such section"});
    const Outcome unchanged = run(nothing, text);
    check(unchanged.text == text, "a run that changes nothing gives the input back");
  }
  return 0;
}
