// The document's line list: linking a record after another, removing it, and giving it new text.
// Removal only marks a line: its place in the list tells tidy_layout where a section was cut out.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "ini/document_impl.hpp"
#include "ini/failures.hpp"

namespace brevaki {

using ini_document_records::Line;
using ini_document_records::LineKind;
using ini_document_records::npos;
using ini_document_records::Removal;

std::uint32_t IniDocument::Impl::link_after(std::uint32_t after, Line line) {
  if (lines.size() >= npos - 1) throw std::length_error("INI document: too many lines");
  const std::uint32_t i = lines.push(line);
  Line& added = lines[i];
  if (after == npos) {
    added.next = head;
    head = i;
  } else {
    added.next = lines[after].next;
    lines[after].next = i;
  }
  if (added.next == npos) tail = i;
  if (added.size > 0) ++text_lines;
  return i;
}

std::uint32_t IniDocument::Impl::insert_after(std::uint32_t after, std::string_view line_text,
                                              LineKind kind, std::uint32_t section) {
  if (line_text.size() > UINT32_MAX) throw std::length_error("INI document: line too long");
  const std::string_view stored = arena.copy(line_text);
  return link_after(after, Line{stored.data(), static_cast<std::uint32_t>(stored.size()), npos,
                                section, kind, Removal::none});
}

void IniDocument::Impl::remove(std::uint32_t i, Removal why) {
  Line& line = lines[i];
  if (!line.live()) return;
  line.removal = why;
  if (line.size > 0) --text_lines;
}

void IniDocument::Impl::set_text(std::uint32_t i, std::string_view line_text) {
  if (line_text.size() > UINT32_MAX) throw std::length_error("INI document: line too long");
  const std::string_view stored = arena.copy(line_text);
  lines[i].data = stored.data();
  lines[i].size = static_cast<std::uint32_t>(stored.size());
}

bool IniDocument::Impl::in_text(std::string_view line) const {
  if (!text) return false;
  const auto begin = reinterpret_cast<std::uintptr_t>(text->data());
  const auto at = reinterpret_cast<std::uintptr_t>(line.data());
  return at >= begin && at + line.size() <= begin + text->size();
}

bool IniDocument::Impl::adjacent_in_text(const Line& first, const Line& second) const {
  return first.size > 0 && first.data + first.size == second.data && in_text(first.text()) &&
         in_text(second.text());
}

namespace ini_document_records {

std::uint32_t name_hash(std::string_view name) {
  std::uint64_t h = std::hash<std::string_view>{}(name);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

std::string without_cr(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    if (c != '\r') out += c;
  }
  return out;
}

}  // namespace ini_document_records

}  // namespace brevaki
