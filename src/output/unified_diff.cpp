#include "output/unified_diff.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace brevaki {

namespace {

constexpr std::size_t context_lines = 3;
// Two changes closer than this share a hunk: their context lines would meet or overlap.
constexpr std::size_t hunk_gap = 2 * context_lines;

using Lines = std::vector<std::string_view>;  // each with its "\n", where it has one
using LineId = std::uint32_t;                 // equal lines, equal numbers

// The number of leading bytes the texts share. memcmp takes a block many bytes at a time; the
// byte loop then finds the first difference inside the block that has one.
std::size_t common_prefix(std::string_view a, std::string_view b) {
  constexpr std::size_t block = 4096;
  const std::size_t size = std::min(a.size(), b.size());
  std::size_t length = 0;
  while (length + block <= size && std::memcmp(a.data() + length, b.data() + length, block) == 0) {
    length += block;
  }
  while (length < size && a[length] == b[length]) ++length;
  return length;
}

// The number of trailing bytes the texts share, at most `limit`.
std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t limit) {
  constexpr std::size_t block = 4096;
  std::size_t length = 0;
  while (length + block <= limit && std::memcmp(a.data() + a.size() - length - block,
                                                b.data() + b.size() - length - block, block) == 0) {
    length += block;
  }
  while (length < limit && a[a.size() - length - 1] == b[b.size() - length - 1]) ++length;
  return length;
}

// The whole lines that two texts share at their start (`head` bytes) and, after that, at their end
// (`tail` bytes); the lines between are where they differ.
struct Trim {
  std::size_t head = 0;
  std::size_t tail = 0;
};

Trim trim(std::string_view a, std::string_view b) {
  Trim shared;
  const std::size_t prefix = common_prefix(a, b);
  const std::size_t line_end = prefix == 0 ? std::string_view::npos : a.rfind('\n', prefix - 1);
  shared.head = line_end == std::string_view::npos ? 0 : line_end + 1;
  shared.tail = common_suffix(a, b, std::min(a.size(), b.size()) - shared.head);
  // The tail must begin a line in both texts; the bytes before it may differ.
  const auto begins_line = [&](std::string_view text) {
    const std::size_t start = text.size() - shared.tail;
    return start == shared.head || text[start - 1] == '\n';
  };
  if (shared.tail > 0 && !(begins_line(a) && begins_line(b))) {
    const std::size_t newline = a.find('\n', a.size() - shared.tail);
    shared.tail = newline == std::string_view::npos ? 0 : a.size() - newline - 1;
  }
  return shared;
}

// The number of line feeds in the text, for the line numbers of the first hunk. The tallies are a
// byte each, summed before they can overflow, so that the compiler compares and adds many bytes at
// a time: several times faster than std::count, which keeps one wide tally.
std::size_t count_line_feeds(std::string_view text) {
  constexpr std::size_t lanes = 64;
  constexpr std::size_t rounds = 255;
  std::size_t total = 0;
  std::size_t at = 0;
  while (text.size() - at >= lanes) {
    std::array<unsigned char, lanes> tally{};
    const std::size_t end = at + std::min(rounds, (text.size() - at) / lanes) * lanes;
    for (; at < end; at += lanes) {
      for (std::size_t lane = 0; lane < lanes; ++lane) {
        tally[lane] = static_cast<unsigned char>(tally[lane] + (text[at + lane] == '\n' ? 1 : 0));
      }
    }
    for (const unsigned char count : tally) total += count;
  }
  return total + static_cast<std::size_t>(
                     std::count(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), '\n'));
}

// Where the `count` lines before `end`, a line's start, begin; the text's start when it has fewer.
std::size_t start_of_lines_before(std::string_view text, std::size_t end, std::size_t count) {
  std::size_t start = end;
  for (std::size_t i = 0; i < count && start > 0; ++i) {
    const std::size_t newline = start >= 2 ? text.rfind('\n', start - 2) : std::string_view::npos;
    start = newline == std::string_view::npos ? 0 : newline + 1;
  }
  return start;
}

// Where the `count` lines from `start` on end; the text's end when it has fewer.
std::size_t end_of_lines_from(std::string_view text, std::size_t start, std::size_t count) {
  std::size_t end = start;
  for (std::size_t i = 0; i < count && end < text.size(); ++i) {
    const std::size_t newline = text.find('\n', end);
    end = newline == std::string_view::npos ? text.size() : newline + 1;
  }
  return end;
}

Lines split_lines(std::string_view text) {
  Lines lines;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    const std::size_t length = newline == std::string_view::npos ? text.size() : newline + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

// The lines of one text that the other text has too, by their index, and their numbers.
struct Matchable {
  std::vector<std::size_t> index;
  std::vector<LineId> ids;
};

Matchable matchable(const std::vector<LineId>& lines, const std::vector<bool>& in_other) {
  Matchable kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!in_other[lines[i]]) continue;
    kept.index.push_back(i);
    kept.ids.push_back(lines[i]);
  }
  return kept;
}

// A shortest edit script between two sequences of line numbers, or a short one where the shortest
// would take too long to find, kept as marks on the lines it deletes from `a` and inserts from `b`;
// the unmarked lines of both are their common subsequence, in order. Myers' O(ND) algorithm in
// linear space: the middle snake of the shortest script splits each part in two. A line that the
// other text lacks is marked before the search, which never sees it: an edit that rewrites every
// parameter line (--ini-options=space) leaves little to search.
class EditScript {
 public:
  EditScript(const std::vector<LineId>& a, const std::vector<LineId>& b, std::size_t id_count)
      : deleted(a.size(), true), inserted(b.size(), true) {
    std::vector<bool> in_a(id_count);
    std::vector<bool> in_b(id_count);
    for (const LineId id : a) in_a[id] = true;
    for (const LineId id : b) in_b[id] = true;
    const Matchable kept_a = matchable(a, in_b);
    const Matchable kept_b = matchable(b, in_a);
    _a = kept_a.ids;
    _b = kept_b.ids;
    _a_deleted.assign(_a.size(), false);
    _b_inserted.assign(_b.size(), false);
    // Past this many differences a part is split at the point that its forward search has carried
    // furthest: a longer script, in time that grows with the texts, not with their square.
    _effort_limit = std::max<std::ptrdiff_t>(
        1024, static_cast<std::ptrdiff_t>(std::sqrt(static_cast<double>(_a.size() + _b.size()))));
    compare({0, size_of(_a)}, {0, size_of(_b)});
    for (std::size_t i = 0; i < _a.size(); ++i) deleted[kept_a.index[i]] = _a_deleted[i];
    for (std::size_t i = 0; i < _b.size(); ++i) inserted[kept_b.index[i]] = _b_inserted[i];
  }

  std::vector<bool> deleted;
  std::vector<bool> inserted;

 private:
  struct Range {
    std::ptrdiff_t begin;
    std::ptrdiff_t end;
  };
  struct Point {
    std::ptrdiff_t x;
    std::ptrdiff_t y;
  };

  static std::ptrdiff_t size_of(const std::vector<LineId>& lines) {
    return static_cast<std::ptrdiff_t>(lines.size());
  }
  [[nodiscard]] LineId a_at(std::ptrdiff_t i) const { return _a[static_cast<std::size_t>(i)]; }
  [[nodiscard]] LineId b_at(std::ptrdiff_t i) const { return _b[static_cast<std::size_t>(i)]; }

  // The first half of each split recurses, the second goes round the loop: the split point of a
  // part cut short lies near its start, so the recursion stays shallow.
  void compare(Range a, Range b) {
    for (;;) {
      while (a.begin < a.end && b.begin < b.end && a_at(a.begin) == b_at(b.begin)) {
        ++a.begin;
        ++b.begin;
      }
      while (a.begin < a.end && b.begin < b.end && a_at(a.end - 1) == b_at(b.end - 1)) {
        --a.end;
        --b.end;
      }
      if (a.begin == a.end || b.begin == b.end) {
        for (std::ptrdiff_t i = a.begin; i < a.end; ++i) {
          _a_deleted[static_cast<std::size_t>(i)] = true;
        }
        for (std::ptrdiff_t i = b.begin; i < b.end; ++i) {
          _b_inserted[static_cast<std::size_t>(i)] = true;
        }
        return;
      }
      const Point split = middle(a, b);
      compare({a.begin, split.x}, {b.begin, split.y});
      a.begin = split.x;
      b.begin = split.y;
    }
  }

  // A point on a short path from the start to the end of the part, neither of its corners: the
  // parts differ at both ends, so every path through them takes at least two edits. Searches
  // forward from the start and backward from the end, one difference more each round, on the
  // diagonals k = x - y, until the two searches meet.
  Point middle(Range a, Range b) {
    const std::ptrdiff_t n = a.end - a.begin;
    const std::ptrdiff_t m = b.end - b.begin;
    const std::ptrdiff_t delta = n - m;
    const bool odd = delta % 2 != 0;
    const std::ptrdiff_t max_d = std::min((n + m + 1) / 2, _effort_limit);
    const std::ptrdiff_t offset = max_d + 1;
    // The furthest x reached on each diagonal, forward, and backward (counted from the end); -1
    // for a diagonal not reached yet.
    _forward.assign(static_cast<std::size_t>(2 * offset + 1), -1);
    _backward.assign(static_cast<std::size_t>(2 * offset + 1), -1);
    const auto forward = [&](std::ptrdiff_t k) -> std::ptrdiff_t& {
      return _forward[static_cast<std::size_t>(offset + k)];
    };
    const auto backward = [&](std::ptrdiff_t k) -> std::ptrdiff_t& {
      return _backward[static_cast<std::size_t>(offset + k)];
    };
    forward(1) = 0;
    backward(1) = 0;
    // Diagonals that ran off the grid are not searched again.
    std::ptrdiff_t forward_low = 0;
    std::ptrdiff_t forward_high = 0;
    std::ptrdiff_t backward_low = 0;
    std::ptrdiff_t backward_high = 0;
    for (std::ptrdiff_t d = 0; d <= max_d; ++d) {
      for (std::ptrdiff_t k = -d + forward_low; k <= d - forward_high; k += 2) {
        std::ptrdiff_t x = k == -d || (k != d && forward(k - 1) < forward(k + 1))
                               ? forward(k + 1)
                               : forward(k - 1) + 1;
        std::ptrdiff_t y = x - k;
        while (x < n && y < m && a_at(a.begin + x) == b_at(b.begin + y)) {
          ++x;
          ++y;
        }
        forward(k) = x;
        if (x > n) {
          forward_high += 2;
        } else if (y > m) {
          forward_low += 2;
        } else if (odd) {
          const std::ptrdiff_t back_k = delta - k;
          if (back_k >= -offset && back_k <= offset && backward(back_k) >= 0 &&
              x >= n - backward(back_k)) {
            return {a.begin + x, b.begin + y};
          }
        }
      }
      for (std::ptrdiff_t k = -d + backward_low; k <= d - backward_high; k += 2) {
        std::ptrdiff_t x = k == -d || (k != d && backward(k - 1) < backward(k + 1))
                               ? backward(k + 1)
                               : backward(k - 1) + 1;
        std::ptrdiff_t y = x - k;
        while (x < n && y < m && a_at(a.end - 1 - x) == b_at(b.end - 1 - y)) {
          ++x;
          ++y;
        }
        backward(k) = x;
        if (x > n) {
          backward_high += 2;
        } else if (y > m) {
          backward_low += 2;
        } else if (!odd) {
          const std::ptrdiff_t forward_k = delta - k;
          if (forward_k >= -offset && forward_k <= offset && forward(forward_k) >= 0) {
            const std::ptrdiff_t forward_x = forward(forward_k);
            if (forward_x >= n - x) return {a.begin + forward_x, b.begin + forward_x - forward_k};
          }
        }
      }
    }
    return furthest_forward(a, b, max_d, forward_low, forward_high);
  }

  // The point of the last forward round that lies furthest along, inside the grid.
  [[nodiscard]] Point furthest_forward(Range a, Range b, std::ptrdiff_t d, std::ptrdiff_t low,
                                       std::ptrdiff_t high) const {
    const auto offset = static_cast<std::ptrdiff_t>(_forward.size() / 2);
    Point best{a.begin, b.begin};
    for (std::ptrdiff_t k = -d + low; k <= d - high; k += 2) {
      const std::ptrdiff_t x = _forward[static_cast<std::size_t>(offset + k)];
      const std::ptrdiff_t y = x - k;
      if (x < 0 || x > a.end - a.begin || y < 0 || y > b.end - b.begin) continue;
      if (x + y > best.x - a.begin + best.y - b.begin) best = {a.begin + x, b.begin + y};
    }
    return best;
  }

  // The lines that both texts have, and the marks of the search on them.
  std::vector<LineId> _a;
  std::vector<LineId> _b;
  std::vector<bool> _a_deleted;
  std::vector<bool> _b_inserted;
  std::ptrdiff_t _effort_limit = 0;
  std::vector<std::ptrdiff_t> _forward;
  std::vector<std::ptrdiff_t> _backward;
};

// One run of deleted and inserted lines between two unchanged ones, as line indexes of each side.
struct Change {
  std::size_t a_begin;
  std::size_t a_end;
  std::size_t b_begin;
  std::size_t b_end;
};

std::vector<Change> changes_of(const EditScript& script) {
  const std::size_t a_size = script.deleted.size();
  const std::size_t b_size = script.inserted.size();
  std::vector<Change> changes;
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    // Unchanged lines pair up in order.
    while (i < a_size && j < b_size && !script.deleted[i] && !script.inserted[j]) {
      ++i;
      ++j;
    }
    if (i == a_size && j == b_size) return changes;
    Change change{i, i, j, j};
    while (change.a_end < a_size && script.deleted[change.a_end]) ++change.a_end;
    while (change.b_end < b_size && script.inserted[change.b_end]) ++change.b_end;
    changes.push_back(change);
    i = change.a_end;
    j = change.b_end;
  }
}

// A hunk header's range: "START,COUNT", "START" for one line, and for none the line before it.
std::string range(std::size_t start, std::size_t count) {
  if (count == 1) return std::to_string(start);
  return std::to_string(count == 0 ? start - 1 : start) + "," + std::to_string(count);
}

// The name as GNU diff writes it in a header: as it is, or between double quotes with C escapes
// where white space, a quote, a backslash or a control character would cut it short.
std::string header_name(std::string_view name) {
  const auto plain = [](char c) {
    return c != ' ' && c != '"' && c != '\\' && (static_cast<unsigned char>(c) >= 0x20) &&
           c != 0x7f;
  };
  if (std::all_of(name.begin(), name.end(), plain)) return std::string(name);
  std::string quoted = "\"";
  for (const char c : name) {
    if (plain(c)) {
      quoted += c;
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == ' ' || c == '"' || c == '\\') {
      if (c != ' ') quoted += '\\';
      quoted += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      quoted += '\\';
      for (const int shift : {6, 3, 0}) quoted += static_cast<char>('0' + ((byte >> shift) & 7));
    }
  }
  return quoted + "\"";
}

// The lines around and between the differences of the two texts, and what tells them apart.
struct Window {
  Lines a;
  Lines b;
  std::size_t first_line = 1;  // the number of the window's first line, in both texts
};

// The lines that differ, with up to three shared lines on either side; the shared lines further
// out are only counted, for the line numbers.
Window window_of(std::string_view a, std::string_view b, const Trim& shared) {
  const std::size_t start = start_of_lines_before(a, shared.head, context_lines);
  const std::size_t a_tail = a.size() - shared.tail;
  const std::size_t after = end_of_lines_from(a, a_tail, context_lines) - a_tail;
  const std::size_t b_end = b.size() - shared.tail + after;
  return {.a = split_lines(a.substr(start, a_tail + after - start)),
          .b = split_lines(b.substr(start, b_end - start)),
          .first_line = 1 + count_line_feeds(a.substr(0, start))};
}

// Numbers each distinct line, so that the search compares numbers instead of texts.
std::vector<LineId> line_ids(const Lines& lines,
                             std::unordered_map<std::string_view, LineId>& ids) {
  std::vector<LineId> numbered;
  numbered.reserve(lines.size());
  for (const std::string_view line : lines) {
    numbered.push_back(ids.try_emplace(line, static_cast<LineId>(ids.size())).first->second);
  }
  return numbered;
}

void write_line(OutputSink& out, char mark, std::string_view line) {
  out.write(std::string_view(&mark, 1));
  out.write(line);
  if (!line.ends_with('\n')) out.write("\n\\ No newline at end of file\n");
}

void write_lines(OutputSink& out, char mark, const Lines& lines, std::size_t begin,
                 std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) write_line(out, mark, lines[i]);
}

// Writes the changes from `first` to `last` as one hunk with its context lines.
void write_hunk(OutputSink& out, const Window& window, const std::vector<Change>& changes,
                std::size_t first, std::size_t last) {
  const Change& opening = changes[first];
  const Change& closing = changes[last];
  const std::size_t before = std::min(context_lines, opening.a_begin);
  const std::size_t after = std::min(context_lines, window.a.size() - closing.a_end);
  const std::size_t a_begin = opening.a_begin - before;
  const std::size_t b_begin = opening.b_begin - before;
  const std::size_t a_end = closing.a_end + after;
  const std::size_t b_end = closing.b_end + after;
  out.write("@@ -" + range(window.first_line + a_begin, a_end - a_begin) + " +" +
            range(window.first_line + b_begin, b_end - b_begin) + " @@\n");
  std::size_t at = a_begin;
  for (std::size_t i = first; i <= last; ++i) {
    const Change& change = changes[i];
    write_lines(out, ' ', window.a, at, change.a_begin);
    write_lines(out, '-', window.a, change.a_begin, change.a_end);
    write_lines(out, '+', window.b, change.b_begin, change.b_end);
    at = change.a_end;
  }
  write_lines(out, ' ', window.a, at, a_end);
}

}  // namespace

void write_unified_diff(OutputSink& out, std::string_view old_text, std::string_view new_text,
                        const DiffLabels& labels) {
  if (old_text == new_text) return;
  const Window window = window_of(old_text, new_text, trim(old_text, new_text));
  std::unordered_map<std::string_view, LineId> ids;
  const std::vector<LineId> a = line_ids(window.a, ids);
  const std::vector<LineId> b = line_ids(window.b, ids);
  const std::vector<Change> changes = changes_of(EditScript(a, b, ids.size()));

  out.write("--- " + header_name(labels.old_name) + "\n");
  out.write("+++ " + header_name(labels.new_name) + "\n");
  for (std::size_t first = 0; first < changes.size();) {
    std::size_t last = first;
    while (last + 1 < changes.size() &&
           changes[last + 1].a_begin - changes[last].a_end <= hunk_gap) {
      ++last;
    }
    write_hunk(out, window, changes, first, last);
    first = last + 1;
  }
}

}  // namespace brevaki
