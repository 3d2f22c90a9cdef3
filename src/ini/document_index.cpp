// The section and parameter indexes, and which lines make up a section.
//
// Sections. One record per distinct name, "DEFAULT" first; a header that occurs again adds a header
// line to the same record, so a section may be several blocks of lines. A block runs from its
// header to the next header, separator or end line. Sections are found by name through an IdTable.
//
// Parameters. Each section has an IdTable from a name as compared to the line of the parameter; the
// name is read again from the line when the table asks, so no name is stored twice. One table per
// section rather than one for the document: a section's lines stand together, so its table is in
// the cache while they are indexed, where one large table would cost a cache miss per parameter.
// A section is indexed when it is first looked up, listed or edited, not while loading: most runs
// touch one or two sections of a large text. Its blocks are then walked in document order, which
// is the order of loading, and nothing can have edited the section before, so duplicates come out
// as if indexed while loading. When a name occurs more than once in a section, the table holds its
// last line and the earlier ones are chained in `earlier`: reading and setting see the last line,
// deleting removes the whole chain.
//
// Where a new parameter goes. Each section keeps an anchor: the last line of its last parameter
// (continuation lines included), found when the section is indexed. A new parameter goes right
// after it, or right after the section's last header when it has none. Deleting the anchor's
// parameter leaves a removed anchor, which the next insertion replaces by walking the section once.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

#include "ini/document_impl.hpp"
#include "ini/failures.hpp"
#include "ini/text.hpp"

namespace brevaki {

using ini_document_records::Line;
using ini_document_records::LineKind;
using ini_document_records::npos;
using ini_document_records::Removal;

using ini_document_records::name_hash;

namespace {

// Whether a name needs folding: it holds a capital or a byte beyond ASCII. Eight bytes at a time:
// most names are lower-case ASCII, and every name indexed or looked up is asked about.
bool needs_folding(std::string_view name) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + i, sizeof word);
    if ((word & highs) != 0) return true;
    // In a byte below 0x80, adding 0x3F sets the high bit from "A" on, adding 0x25 from "[" on.
    if (((word + ones * 0x3F) & ~(word + ones * 0x25) & highs) != 0) return true;
  }
  for (; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80 || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

}  // namespace

// The form of a parameter name under which it is indexed and compared.
std::string_view IniDocument::Impl::key_of(std::string_view name, std::string& scratch) const {
  if (name_case == NameCase::preserve || !needs_folding(name)) return name;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      scratch = text::fold_case(name);
      return scratch;
    }
  }
  scratch.assign(name);
  for (char& c : scratch) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return scratch;
}

IniDocument::Impl::Key IniDocument::Impl::key(std::string_view name, std::string& scratch) const {
  const std::string_view folded = key_of(name, scratch);
  return {folded, name_hash(folded)};
}

std::uint32_t IniDocument::Impl::section_id(std::string_view name) const {
  if (name == default_section) return 0;
  if (last_section_id != npos) {
    if (name == last_section_name) return last_section_id;
    // Listing every section asks for them in their order, the one after the last found next: in a
    // text of tens of thousands of sections, each look into the index would miss the cache.
    const std::uint32_t next = last_section_id + 1;
    if (next < sections.size() && !sections[next].removed && sections[next].name == name) {
      last_section_name = name;
      last_section_id = next;
      return next;
    }
  }
  const std::uint32_t id = section_index.find(
      name_hash(name), [&](std::uint32_t candidate) { return sections[candidate].name == name; });
  if (id != npos) {
    last_section_name = name;
    last_section_id = id;
  }
  return id;
}

std::uint32_t IniDocument::Impl::require_section(std::string_view name) const {
  const std::uint32_t id = section_id(name);
  if (id == npos) throw SectionNotFound(std::string(name));
  return id;
}

// The parameter's line in an indexed section, or npos; `hash` is the key's name_hash.
std::uint32_t IniDocument::Impl::indexed_param(std::uint32_t section, std::string_view key,
                                               std::uint32_t hash) const {
  return sections[section].params.find(hash, [&](std::uint32_t i) {
    std::string scratch;
    return key_of(param_name_of(i), scratch) == key;
  });
}
std::uint32_t IniDocument::Impl::indexed_param(std::uint32_t section, std::string_view key) const {
  return indexed_param(section, key, name_hash(key));
}

std::uint32_t IniDocument::Impl::find_param(std::uint32_t section, std::string_view key) {
  index_section(section);
  return indexed_param(section, key);
}
std::uint32_t IniDocument::Impl::find_param(std::uint32_t section, const Key& key) {
  index_section(section);
  return indexed_param(section, key.text, key.hash);
}

IniDocument::Impl::Found IniDocument::Impl::find(std::uint32_t section, const Key& key) {
  const std::uint32_t own = find_param(section, key);
  const std::uint32_t read = own == npos && section != 0 ? find_param(0, key) : own;
  return {own, read};
}

void IniDocument::Impl::require_kept_lines(std::uint32_t section) const {
  if (!sections[section].lines_kept) {
    throw std::logic_error("INI document: a section read whose lines were not kept");
  }
}

// Nothing has edited a section before it is indexed, so the anchor found here is the one that
// loading would have left.
std::string_view IniDocument::Impl::ignored_indentation_of(std::uint32_t section) const {
  std::string_view indent;
  const auto take = [&indent](std::string_view content) {
    const std::size_t size = line_syntax::indentation(content);
    if (size > 0) indent = content.substr(0, size);
  };
  for (const std::uint32_t header : headers_of(section)) {
    if (lines[header].live()) take(lines[header].content());
    for (std::uint32_t i = lines[header].next;
         i != npos && ini_document_records::in_block(lines[i].kind); i = lines[i].next) {
      if (lines[i].live() && lines[i].kind == LineKind::param) take(lines[i].content());
    }
  }
  return indent;
}

void IniDocument::Impl::index_section(std::uint32_t section) {
  Section& s = sections[section];
  if (s.indexed) return;
  require_kept_lines(section);
  s.indexed = true;
  // One walk over the blocks splits the segments into line records and finds the parameter lines:
  // those split out come with the delimiter that splitting found on them.
  FoundParams found;
  for (const std::uint32_t header : headers_of(section)) {
    std::uint32_t i = header;
    while (lines[i].next != npos && ini_document_records::in_block(lines[lines[i].next].kind)) {
      const std::uint32_t next = lines[i].next;
      const Line& line = lines[next];
      if (line.kind == LineKind::segment) {
        i = line.live() ? expand_after(i, &found) : next;
        continue;
      }
      if (line.live() && (line.kind == LineKind::param || line.kind == LineKind::continuation)) {
        if (line.kind == LineKind::param) {
          found.params.push_back({next, LineSource::delimiter_unknown});
        }
        found.last_value_line = next;
      }
      i = next;
    }
  }
  // The anchor is last_param_line's.
  s.anchor = found.last_value_line;
  if (indentation == Indentation::ignored) {
    s.param_indent = ignored_indentation_of(section);
  } else if (!found.params.empty()) {
    const std::string_view content = lines[found.params.back().line].content();
    s.param_indent = content.substr(0, line_syntax::indentation(content));
  }
  // Sized once, with room for a few more: growing a table step by step costs an allocation and a
  // rehash per step, in each of the many sections that a merge indexes and adds to.
  s.params.reserve(found.params.size() + 8);
  std::string scratch;
  for (const ParamLine& param : found.params) {
    const std::string_view content = lines[param.line].content();
    const std::string_view name =
        param.delimiter == LineSource::delimiter_unknown
            ? line_syntax::param_name(content)
            : text::trim(content.substr(0, std::min(param.delimiter, content.size())));
    index_param(param.line, section, key(name, scratch));
  }
}

// Adds a parameter line to its section's index, which is complete up to the lines above it.
void IniDocument::Impl::index_param(std::uint32_t i, std::uint32_t section, std::string_view name) {
  std::string scratch;
  index_param(i, section, key(name, scratch));
}

void IniDocument::Impl::index_param(std::uint32_t i, std::uint32_t section, const Key& key) {
  const std::uint32_t existing = indexed_param(section, key.text, key.hash);
  if (existing == npos) {
    sections[section].params.insert(key.hash, i);
    return;
  }
  earlier[i] = existing;
  shadowed.insert(existing);
  sections[section].params.replace(key.hash, existing, i);
}

void IniDocument::Impl::unindex_param(std::uint32_t i) {
  std::string scratch;
  sections[lines[i].section].params.erase(name_hash(key_of(param_name_of(i), scratch)), i);
  earlier.erase(i);
  shadowed.erase(i);
}

std::uint32_t IniDocument::Impl::add_section(std::string_view name) {
  const auto id = static_cast<std::uint32_t>(sections.size());
  sections.push(Section{.name = name, .params = IdTable(&tables)});
  section_index.insert(name_hash(name), id);
  return id;
}

void IniDocument::Impl::add_header(std::uint32_t section, std::uint32_t header) {
  Section& s = sections[section];
  if (s.first_header == npos) {
    s.first_header = header;
  } else {
    std::vector<std::uint32_t>& all = extra_headers[section];
    if (all.empty()) all.push_back(s.first_header);
    all.push_back(header);
  }
  s.last_header = header;
}

std::span<const std::uint32_t> IniDocument::Impl::headers_of(std::uint32_t section) const {
  const auto more = extra_headers.find(section);
  if (more != extra_headers.end()) return more->second;
  const Section& s = sections[section];
  if (s.first_header == npos) return {};
  return {&s.first_header, 1};
}

}  // namespace brevaki
