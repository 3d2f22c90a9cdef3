// The document's line list: linking a record after another, removing it, and giving it new text.
// Removal only marks a line: its place in the list tells tidy_layout where a section was cut out.

#include <cstdint>
#include <cstring>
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
  set_stored_text(i, arena.copy(line_text));
}

void IniDocument::Impl::set_stored_text(std::uint32_t i, std::string_view stored) {
  if (stored.size() > UINT32_MAX) throw std::length_error("INI document: line too long");
  Line& line = lines[i];
  if (line.live() && line.size == 0 && !stored.empty()) ++text_lines;
  if (line.live() && line.size > 0 && stored.empty()) --text_lines;
  line.data = stored.data();
  line.size = static_cast<std::uint32_t>(stored.size());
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

// Eight bytes at a time: the indexes hash every name they hold and every name looked up, and most
// names are short. The last steps spread every bit over the low bits that choose a slot.
std::uint32_t name_hash(std::string_view name) {
  constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ULL;
  const auto mix = [](std::uint64_t h, std::uint64_t word) {
    h = (h ^ word) * multiplier;
    return h ^ (h >> 29);
  };
  std::uint64_t h = name.size() * multiplier;
  const char* p = name.data();
  std::size_t left = name.size();
  for (; left >= 8; left -= 8, p += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    h = mix(h, word);
  }
  if (left > 0) {
    // The last bytes in at most two loads, which may overlap bytes already taken: the length,
    // mixed in first, tells such names apart.
    const auto load = [](const char* at, std::size_t size) {
      std::uint64_t word = 0;
      std::memcpy(&word, at, size);
      return word;
    };
    std::uint64_t word = 0;
    if (name.size() >= 8) {
      word = load(name.data() + name.size() - 8, 8);
    } else if (left >= 4) {
      word = load(p, 4) << 32 | load(p + left - 4, 4);
    } else {
      word = load(p, 1) << 16 | load(p + left / 2, 1) << 8 | load(p + left - 1, 1);
    }
    h = mix(h, word);
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

std::string without_cr(std::string_view s) {
  if (s.find('\r') == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    if (c != '\r') out += c;
  }
  return out;
}

}  // namespace ini_document_records

}  // namespace brevaki
