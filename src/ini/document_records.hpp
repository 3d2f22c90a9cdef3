#pragma once

// The records an IniDocument is made of: its lines, their table, and the storage of the text that
// lines hold when they are not views into the loaded text.
//
// Every line is a 24-byte record in one table, in the order it was loaded or created; the document
// order is a singly linked list through `next`, so inserting a line anywhere costs O(1) and never
// moves other lines. A line that was loaded unchanged points into the loaded text (kept alive by
// the shared text); loaded lines that the source made up (a filter's rewritten line) and every
// created or changed line are copied into an arena. A removed line stays in the list, marked, and
// is skipped when writing; it also tells tidy_layout where a section was cut out.
//
// Segments. The lines of a section block that come straight from the text, after a header that does
// too, share one record while loading: a segment, the run of their bytes. A large text thus costs a
// few records per section instead of one per line, and most runs read one section. A segment is
// replaced by a record for each of its lines (classified again, exactly as when loading) before
// its section is indexed or anything looks at blank lines (tidy_layout); listing a section that
// was never indexed classifies its lines in place, the same way, and keeps nothing (loaded_items).
// Unedited, a segment is written as its bytes, which is what its lines would write: within them no
// guard line or carriage return is ever put (see write_lines), and a segment always follows its
// header, so its first line continues no value.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory_resource>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ini/id_table.hpp"
#include "ini/ini_document.hpp"
#include "ini/line_syntax.hpp"

// Not file-private (in an unnamed namespace): a class that is not file-private may not hold members
// of such types once the document's files are compiled as parts of a larger unit.
namespace brevaki::ini_document_records {

constexpr std::uint32_t npos = IdTable::none;

enum class LineKind : std::uint8_t {
  blank,
  comment,
  header,
  param,
  continuation,
  separator,  // the empty line that create_section puts before a new header
  end,        // the empty last line that a final line ending opens; holds no text
  segment,    // loaded lines of a section block, not yet split into records of their own
};

enum class Removal : std::uint8_t { none, edit, section };

// Where a header line comes from: the text, the load (the "[DEFAULT]" header put in front of a
// text without one, written only where the run keeps it), or an edit that created its section.
enum class HeaderOrigin : std::uint8_t { text, load, edit };

struct Line {
  const char* data = nullptr;
  std::uint32_t size = 0;
  std::uint32_t next = npos;
  std::uint32_t section = npos;  // for parameter, continuation and segment lines
  LineKind kind = LineKind::blank;
  Removal removal = Removal::none;
  LineKind last_kind = LineKind::blank;  // the kind of a segment's last line
  HeaderOrigin origin = HeaderOrigin::text;

  [[nodiscard]] std::string_view text() const { return {data, size}; }
  [[nodiscard]] std::string_view content() const { return line_syntax::content(text()); }
  [[nodiscard]] bool live() const { return removal == Removal::none; }
  [[nodiscard]] bool has_ending() const {
    return size > 0 && (data[size - 1] == '\n' || data[size - 1] == '\r');
  }
};

// Records in fixed-size chunks from a memory resource: growing never copies the records already
// there (no doubling peak on a large text, no old copies left in the record memory), a reference
// to a record stays valid while records are added, and a small document (a merge input) costs one
// small chunk.
template <class Record, unsigned chunk_bits>
class RecordTable {
 public:
  explicit RecordTable(std::pmr::memory_resource& memory) : _memory(&memory) {}
  RecordTable(const RecordTable&) = delete;
  RecordTable& operator=(const RecordTable&) = delete;
  ~RecordTable() {
    if constexpr (!std::is_trivially_destructible_v<Record>) {
      for (std::uint32_t i = 0; i < _size; ++i) (*this)[i].~Record();
    }
    for (Record* chunk : _chunks) _memory->deallocate(chunk, chunk_bytes, alignof(Record));
  }

  Record& operator[](std::uint32_t i) { return _chunks[i >> chunk_bits][i & chunk_mask]; }
  const Record& operator[](std::uint32_t i) const {
    return _chunks[i >> chunk_bits][i & chunk_mask];
  }
  [[nodiscard]] std::uint32_t size() const { return _size; }

  std::uint32_t push(Record record) {
    if ((_size & chunk_mask) == 0) {
      _chunks.push_back(static_cast<Record*>(_memory->allocate(chunk_bytes, alignof(Record))));
    }
    ::new (static_cast<void*>(&(*this)[_size])) Record(std::move(record));
    return _size++;
  }

 private:
  static constexpr std::uint32_t chunk_mask = (1u << chunk_bits) - 1;
  static constexpr std::size_t chunk_bytes = (std::size_t{chunk_mask} + 1) * sizeof(Record);

  std::pmr::memory_resource* _memory;
  std::vector<Record*> _chunks;
  std::uint32_t _size = 0;
};

using LineTable = RecordTable<Line, 8>;

// Stable storage for the text of lines that are not views into the loaded text, in the document's
// record memory. Nothing is freed before the document goes; a replaced line's old text stays, which
// bounds the waste by the edits.
class TextArena {
 public:
  explicit TextArena(std::pmr::memory_resource& memory) : _memory(&memory) {}

  std::string_view copy(std::string_view s) { return join({s}); }
  // The pieces one after the other, stored without building them into a string first.
  std::string_view join(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    if (size == 0) return {};
    char* const out = static_cast<char*>(_memory->allocate(size, 1));
    char* end = out;
    for (const std::string_view piece : pieces) {
      if (piece.empty()) continue;  // an empty view may hold no pointer, which memcpy may not take
      std::memcpy(end, piece.data(), piece.size());
      end += piece.size();
    }
    return {out, size};
  }

 private:
  std::pmr::memory_resource* _memory;
};

// The hash of a section or parameter name as the indexes use it.
std::uint32_t name_hash(std::string_view name);

// Whether a line of this kind belongs to the block of the header above it: anything but a header,
// a separator or the end line.
inline bool in_block(LineKind kind) {
  return kind != LineKind::header && kind != LineKind::separator && kind != LineKind::end;
}

// The text without its carriage returns.
std::string without_cr(std::string_view s);

}  // namespace brevaki::ini_document_records
