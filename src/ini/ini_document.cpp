#include "ini/ini_document.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ini/document_impl.hpp"
#include "ini/failures.hpp"

// The document's operations, put together from the parts that the files of document_impl.hpp own.
//
// Decisions on what the operations leave open:
// - A name that occurs twice in a section, or a header that occurs twice, is one parameter or one
//   section. section_items lists such a parameter once, where its last occurrence stands.
// - get_value of a section that lacks the name falls back to DEFAULT; delete_param never does.
// - set_value with the value that a parameter already has, as it would read back, leaves its lines
//   untouched.
// - set_value on an existing line keeps everything before the value (indentation, name as written,
//   separator) and a trailing comment with the white space before it, or one space where there was
//   none; carriage returns are left out, since a changed line ends in "\n" alone. White space
//   around the value's first line is not written where the separator or the comment's spacing
//   would take it in. An emptied value keeps one character of that spacing, which spacing_of reads
//   back as the comment's, so that emptying and setting again gives the line back.
// - uncomment_param looks at the comment lines of the section's blocks, from its header to the next
//   header: a comment above a header belongs to the section before it. It turns a comment only
//   where the section lacks the parameter, so a section that has it keeps every comment.
// - create_section of a section that exists, and delete_section of DEFAULT, change nothing.
// - A global parameter set into a document without a "[DEFAULT]" header gets one, put after the
//   lines that stand before the first loaded header.

namespace brevaki {

using ini_document_records::Line;
using ini_document_records::LineKind;
using ini_document_records::name_hash;
using ini_document_records::npos;
using ini_document_records::Removal;

IniDocument::IniDocument(NameCase name_case, Delimiters delimiters, Respace respace,
                         Indentation indentation)
    : _impl(std::make_unique<Impl>(name_case, delimiters, respace, indentation)) {}
IniDocument::IniDocument(IniDocument&&) noexcept = default;
IniDocument& IniDocument::operator=(IniDocument&&) noexcept = default;
IniDocument::~IniDocument() = default;

void IniDocument::load(LineSource& source, const KeptLines& kept, HeaderInFront header) {
  // Built aside, so that a text that fails to parse leaves the document as it was.
  auto loaded = std::make_unique<Impl>(_impl->name_case, _impl->delimiters, _impl->respace,
                                       _impl->indentation);
  // Loading keeps a few records per section; indexing a section splits it into line records and
  // tables, about half the text's size where every section is indexed (a merge input).
  if (source.text()) loaded->records.expect(source.text()->size() / 2);
  loaded->read(source, kept, header);
  _impl = std::move(loaded);
}

std::size_t IniDocument::record_count() const { return _impl->lines.size(); }

std::string IniDocument::serialize(std::string_view line_ending) const {
  return _impl->serialize(line_ending);
}

void IniDocument::finish_layout(const WriteStyle& style) {
  _impl->leave_out_headers(style);
  if (style.sections_spaced) _impl->space_sections(style.indentation_ignored);
}

bool IniDocument::section_exists(std::string_view section) const {
  return _impl->section_id(section) != npos;
}

void IniDocument::create_section(std::string_view section) {
  Impl& d = *_impl;
  if (d.section_id(section) != npos) return;
  // A new header stands one empty line below the text above it; where that text ends in a blank
  // line when written, writing leaves the separator out (write_lines).
  if (d.text_lines > 0) d.insert_after(d.tail, "\n", LineKind::separator, npos);
  std::string header = "[";
  header.append(section).append("]\n");
  const std::uint32_t line = d.insert_after(d.tail, header, LineKind::header, npos);
  d.lines[line].origin = ini_document_records::HeaderOrigin::edit;
  const std::uint32_t id = d.add_section(d.arena.copy(section));
  d.add_header(id, line);
}

// The reading operations index a section, and split its segments, when they first meet it: that
// changes no text, so they stay const to their callers and reach Impl as a mutable object.
std::string IniDocument::get_value(std::string_view section, std::string_view name) const {
  std::optional<std::string> value = find_value(section, name);
  if (!value) throw ParamNotFound(std::string(section), std::string(name));
  return std::move(*value);
}

std::optional<std::string> IniDocument::find_value(std::string_view section,
                                                   std::string_view name) const {
  Impl& d = *_impl;
  std::string scratch;
  const Impl::Found found = d.find(d.require_section(section), d.key(name, scratch));
  if (found.read == npos) return std::nullopt;
  return d.value_of(found.read);
}

bool IniDocument::has_param(std::string_view section, std::string_view name) const {
  Impl& d = *_impl;
  const std::uint32_t id = d.require_section(section);
  std::string scratch;
  return d.find_param(id, d.key(name, scratch)) != npos;
}

void IniDocument::set_value(std::string_view section, std::string_view name,
                            std::string_view value) {
  edit_param(section, name, [value](const ParamState&) {
    return ParamEdit{.write = ParamWrite::value, .value = value};
  });
}

void IniDocument::reset_param(std::string_view section, std::string_view name,
                              std::string_view value) {
  edit_param(section, name, [value](const ParamState&) {
    return ParamEdit{.write = ParamWrite::fresh_line, .value = value};
  });
}

bool IniDocument::uncomment_param(std::string_view section, std::string_view name,
                                  std::string_view value) {
  Impl& d = *_impl;
  const std::uint32_t id = d.require_section(section);
  std::string scratch;
  const Impl::Key key = d.key(name, scratch);
  if (d.find_param(id, key) != npos) return false;
  return d.uncomment_first(id, key, value);
}

ParamOutcome IniDocument::edit_param(std::string_view section, std::string_view name,
                                     const ParamEditor& decide) {
  Impl& d = *_impl;
  const std::uint32_t id = d.require_section(section);
  std::string key_scratch;
  const Impl::Key key = d.key(name, key_scratch);
  const Impl::Found found = d.find(id, key);
  std::string value_scratch;
  ParamState state{.own = found.own != npos};
  if (found.read != npos) state.value = d.value_view(found.read, value_scratch);
  const ParamEdit edit = decide(state);
  switch (edit.write) {
    case ParamWrite::none:
      return ParamOutcome::untouched;
    case ParamWrite::fresh_line:
      if (found.own == npos) throw ParamNotFound(std::string(section), std::string(name));
      d.reset_param(found.own, edit.value);
      return ParamOutcome::rewritten;
    case ParamWrite::uncommented:
      if (found.own == npos && d.uncomment_first(id, key, edit.value)) {
        return ParamOutcome::uncommented;
      }
      break;
    case ParamWrite::value:
      break;
  }
  if (found.own == npos) {
    d.add_param(id, name, key, edit.value);
    return ParamOutcome::added;
  }
  // A value that is already there, as it would read back, leaves its lines as they were read,
  // endings included, so that setting it again is no change of the text.
  if (ini_document_records::reads_back_as(edit.value, *state.value)) {
    return ParamOutcome::untouched;
  }
  d.rewrite_param(found.own, edit.value);
  return ParamOutcome::rewritten;
}

Items IniDocument::section_items(std::string_view section) const {
  Impl& d = *_impl;
  const std::uint32_t id = d.require_section(section);
  Items items = d.items_of(id);
  if (id == 0) return items;
  Items inherited = d.items_of(0);
  if (inherited.empty()) return items;
  // A table of the global names, which are few, rather than of the section's own: listing every
  // section calls this once per section.
  std::unordered_map<std::string_view, std::size_t> global;
  for (std::size_t k = 0; k < inherited.size(); ++k) global.emplace(inherited[k].first, k);
  std::vector<bool> overridden(inherited.size());
  for (const Item& item : items) {
    const auto same = global.find(item.first);
    if (same != global.end()) overridden[same->second] = true;
  }
  for (std::size_t k = 0; k < inherited.size(); ++k) {
    if (!overridden[k]) items.push_back(std::move(inherited[k]));
  }
  return items;
}

Items IniDocument::default_items() const { return _impl->items_of(0); }

void IniDocument::for_each_own_item(std::string_view section, const ItemVisitor& visit) const {
  Impl& d = *_impl;
  d.visit_items(d.require_section(section), visit);
}

std::vector<std::string> IniDocument::section_names() const {
  std::vector<std::string> names;
  for (std::uint32_t id = 1; id < _impl->sections.size(); ++id) {
    if (!_impl->sections[id].removed) names.emplace_back(_impl->sections[id].name);
  }
  return names;
}

bool IniDocument::delete_param(std::string_view section, std::string_view name) {
  Impl& d = *_impl;
  const std::uint32_t id = d.require_section(section);
  std::string scratch;
  const std::uint32_t line = d.find_param(id, d.key_of(name, scratch));
  if (line == npos) return false;
  for (std::uint32_t p = line; p != npos;) {
    const auto before = d.earlier.find(p);
    const std::uint32_t next = before == d.earlier.end() ? npos : before->second;
    d.unindex_param(p);
    d.remove_param_lines(p);
    p = next;
  }
  return true;
}

IniDocument::Impl::Occurrences IniDocument::Impl::lookup_occurrences(std::string_view section,
                                                                     std::string_view name,
                                                                     std::string& scratch) {
  const std::uint32_t id = require_section(section);
  const Key found = key(name, scratch);
  return {id, found, occurrences(id, found)};
}

std::vector<std::uint32_t> IniDocument::Impl::occurrences(std::uint32_t section, const Key& key) {
  std::vector<std::uint32_t> found;
  for (std::uint32_t p = find_param(section, key); p != npos;) {
    found.push_back(p);
    const auto before = earlier.find(p);
    p = before == earlier.end() ? npos : before->second;
  }
  std::reverse(found.begin(), found.end());
  return found;
}

std::uint32_t IniDocument::Impl::last_value_line(std::uint32_t i) const {
  std::uint32_t last = i;
  for (std::uint32_t j = lines[i].next; j != npos && lines[j].kind == LineKind::continuation;
       j = lines[j].next) {
    if (lines[j].live()) last = j;
  }
  return last;
}

std::uint32_t IniDocument::Impl::add_below(std::uint32_t section, std::uint32_t model,
                                            std::string_view value) {
  const std::uint32_t after = last_value_line(model);
  const std::uint32_t last = insert_occurrence(after, model, value);
  if (sections[section].anchor == after) sections[section].anchor = last;
  const std::uint32_t added = lines[after].next;
  index_param(added, section, param_name_of(added));
  return added;
}

void IniDocument::Impl::remove_param_lines(std::uint32_t i) {
  for (std::uint32_t j = lines[i].next; j != npos && lines[j].kind == LineKind::continuation;
       j = lines[j].next) {
    remove(j, Removal::edit);
  }
  const auto comment = uncommented.find(i);
  if (comment == uncommented.end()) {
    remove(i, Removal::edit);
    return;
  }
  const std::uint32_t section = lines[i].section;
  set_stored_text(i, comment->second);
  lines[i].kind = LineKind::comment;
  lines[i].section = npos;
  uncommented.erase(comment);
  sections[section].anchor = last_param_line(section);
}

// The index holds a name's last line and chains the earlier ones; rebuilt from the lines that stay,
// in order, it is what indexing the section afresh would give.
void IniDocument::Impl::reindex(std::uint32_t section, const Key& key,
                                std::span<const std::uint32_t> before,
                                std::span<const std::uint32_t> after) {
  for (const std::uint32_t i : before) {
    sections[section].params.erase(key.hash, i);
    earlier.erase(i);
    shadowed.erase(i);
  }
  for (const std::uint32_t i : after) index_param(i, section, param_name_of(i));
}

std::vector<std::string> IniDocument::all_values(std::string_view section,
                                                 std::string_view name) const {
  Impl& d = *_impl;
  const std::uint32_t id = d.require_section(section);
  std::string scratch;
  const Impl::Key key = d.key(name, scratch);
  std::vector<std::uint32_t> lines = d.occurrences(id, key);
  if (lines.empty() && id != 0) lines = d.occurrences(0, key);
  std::vector<std::string> values;
  values.reserve(lines.size());
  for (const std::uint32_t i : lines) values.push_back(d.value_of(i));
  return values;
}

bool IniDocument::holds_occurrence(std::string_view section, std::string_view name,
                                   std::string_view value) const {
  Impl& d = *_impl;
  std::string scratch;
  const std::vector<std::uint32_t> lines = d.lookup_occurrences(section, name, scratch).lines;
  return std::any_of(lines.begin(), lines.end(), [&](std::uint32_t i) {
    return ini_document_records::reads_back_as(value, d.value_of(i));
  });
}

void IniDocument::for_each_occurrence(std::string_view section,
                                      const OccurrenceVisitor& visit) const {
  Impl& d = *_impl;
  const std::uint32_t id = d.require_section(section);
  d.index_section(id);
  std::string name_scratch;
  std::string value_scratch;
  std::size_t block = 0;
  for (const std::uint32_t header : d.headers_of(id)) {
    for (std::uint32_t i = d.lines[header].next;
         i != npos && ini_document_records::in_block(d.lines[i].kind); i = d.lines[i].next) {
      const Line& line = d.lines[i];
      if (line.kind != LineKind::param || !line.live()) continue;
      visit(block, d.key_of(d.param_name_of(i), name_scratch), d.value_view(i, value_scratch));
    }
    ++block;
  }
}

std::vector<std::vector<NamedValues>> IniDocument::grouped_occurrences(
    std::string_view section, Grouping grouping) const {
  const bool by_header = grouping == Grouping::by_header && section != default_section;
  std::vector<std::vector<NamedValues>> groups(by_header ? header_count(section) : 1);
  // Where each name stands in its group.
  std::vector<std::unordered_map<std::string, std::size_t>> places(groups.size());
  for_each_occurrence(section, [&](std::size_t block, std::string_view name,
                                   std::string_view value) {
    const std::size_t group = by_header ? block : 0;
    const auto [place, added] = places[group].try_emplace(std::string(name), groups[group].size());
    if (added) groups[group].push_back(NamedValues{.name = std::string(name), .values = {}});
    groups[group][place->second].values.emplace_back(value);
  });
  return groups;
}

std::size_t IniDocument::header_count(std::string_view section) const {
  return _impl->headers_of(_impl->require_section(section)).size();
}

std::vector<std::string> IniDocument::section_names_by_header() const {
  const Impl& d = *_impl;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> headers;  // (line, section)
  for (std::uint32_t id = 1; id < d.sections.size(); ++id) {
    if (d.sections[id].removed) continue;
    for (const std::uint32_t header : d.headers_of(id)) headers.emplace_back(header, id);
  }
  // Loaded headers stand in the order of their records, and created ones after all of them.
  std::sort(headers.begin(), headers.end());
  std::vector<std::string> names;
  names.reserve(headers.size());
  for (const auto& [line, id] : headers) names.emplace_back(d.sections[id].name);
  return names;
}

std::size_t IniDocument::keep_first_occurrence(std::string_view section, std::string_view name) {
  Impl& d = *_impl;
  std::string scratch;
  const auto [id, key, lines] = d.lookup_occurrences(section, name, scratch);
  if (lines.size() < 2) return 0;
  for (std::size_t k = 1; k < lines.size(); ++k) d.remove_param_lines(lines[k]);
  d.reindex(id, key, lines, std::span(lines).first(1));
  return lines.size() - 1;
}

void IniDocument::add_occurrence(std::string_view section, std::string_view name,
                                 std::string_view value) {
  Impl& d = *_impl;
  std::string scratch;
  const auto [id, key, lines] = d.lookup_occurrences(section, name, scratch);
  if (lines.empty()) {
    d.add_param(id, name, key, value);
    return;
  }
  d.add_below(id, lines.back(), value);
}

std::size_t IniDocument::delete_occurrences(std::string_view section, std::string_view name,
                                            std::string_view value) {
  Impl& d = *_impl;
  std::string scratch;
  const auto [id, key, lines] = d.lookup_occurrences(section, name, scratch);
  std::vector<std::uint32_t> kept;
  for (const std::uint32_t i : lines) {
    if (ini_document_records::reads_back_as(value, d.value_of(i))) {
      d.remove_param_lines(i);
    } else {
      kept.push_back(i);
    }
  }
  if (kept.size() != lines.size()) d.reindex(id, key, lines, kept);
  return lines.size() - kept.size();
}

bool IniDocument::set_occurrences(std::string_view section, std::string_view name,
                                  std::span<const std::string_view> values) {
  Impl& d = *_impl;
  std::string scratch;
  const auto [id, key, lines] = d.lookup_occurrences(section, name, scratch);
  bool changed = false;
  const std::size_t reused = std::min(lines.size(), values.size());
  for (std::size_t k = 0; k < reused; ++k) {
    if (ini_document_records::reads_back_as(values[k], d.value_of(lines[k]))) continue;
    d.rewrite_param(lines[k], values[k]);
    changed = true;
  }
  for (std::size_t k = reused; k < lines.size(); ++k) {
    d.remove_param_lines(lines[k]);
    changed = true;
  }
  std::vector<std::uint32_t> after(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(reused));
  if (lines.size() != reused) d.reindex(id, key, lines, after);
  for (std::size_t k = reused; k < values.size(); ++k) {
    if (after.empty()) {
      d.add_param(id, name, key, values[k]);
      after = d.occurrences(id, key);
    } else {
      after.push_back(d.add_below(id, after.back(), values[k]));
    }
    changed = true;
  }
  return changed;
}

void IniDocument::indent_new_lines(std::string_view section, std::string_view indent) {
  Impl& d = *_impl;
  const std::uint32_t id = d.require_section(section);
  d.index_section(id);
  if (d.sections[id].param_indent.empty()) d.sections[id].param_indent = d.arena.copy(indent);
}

bool IniDocument::delete_section(std::string_view section) {
  Impl& d = *_impl;
  // DEFAULT always exists; its parameters go one by one through delete_param.
  if (section == default_section) return false;
  const std::uint32_t id = d.section_id(section);
  if (id == npos) return false;
  d.for_each_block_line(id, [&](std::uint32_t i) {
    if (d.sections[id].indexed && d.lines[i].kind == LineKind::param && d.lines[i].live()) {
      d.unindex_param(i);
    }
    d.remove(i, Removal::section);
  });
  for (const std::uint32_t header : d.headers_of(id)) d.remove(header, Removal::section);
  d.section_index.erase(name_hash(section), id);
  d.last_section_id = npos;
  d.sections[id].removed = true;
  d.sections[id].params.clear();
  d.extra_headers.erase(id);
  return true;
}

void IniDocument::tidy_layout() { _impl->tidy(); }

}  // namespace brevaki
