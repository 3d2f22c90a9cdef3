#include "output/unified_diff.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "output/text_pieces.hpp"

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

// Bytes that the new text has from the old one: `length` bytes from `old_begin` of the old text
// stand at `new_begin` of the new one.
struct Match {
  std::size_t old_begin;
  std::size_t new_begin;
  std::size_t length;
  bool new_line_start;  // whether a line of the new text begins at `new_begin`
};

// The pieces that view the old text in its order, as matches; adjacent ones in both texts become
// one. A piece that views the old text before the end of an earlier match holds a line moved
// up or copied, and counts as new text.
std::vector<Match> matches_of(std::string_view old_text, std::span<const std::string_view> pieces) {
  std::vector<Match> matches;
  std::size_t at = 0;
  std::size_t old_taken = 0;
  bool line_start = true;
  for (const std::string_view piece : pieces) {
    if (piece.empty()) continue;
    if (views_into(piece, old_text) &&
        static_cast<std::size_t>(piece.data() - old_text.data()) >= old_taken) {
      const auto old_begin = static_cast<std::size_t>(piece.data() - old_text.data());
      if (!matches.empty() && matches.back().old_begin + matches.back().length == old_begin &&
          matches.back().new_begin + matches.back().length == at) {
        matches.back().length += piece.size();
      } else {
        matches.push_back({old_begin, at, piece.size(), line_start});
      }
      old_taken = old_begin + piece.size();
    }
    at += piece.size();
    line_start = piece.back() == '\n';
  }
  return matches;
}

// Cuts the match down to whole lines that begin alike in both texts and end in a line feed: a line
// that begins or ends differently differs, although some of its bytes match, and a last line
// without a line feed is compared with the bytes around it. Returns whether any is left.
bool cut_to_lines(Match& match, std::string_view old_text) {
  const std::string_view bytes = old_text.substr(match.old_begin, match.length);
  std::size_t front = 0;
  const bool old_line_start = match.old_begin == 0 || old_text[match.old_begin - 1] == '\n';
  if (!(old_line_start && match.new_line_start)) {
    const std::size_t newline = bytes.find('\n');
    if (newline == std::string_view::npos) return false;
    front = newline + 1;
  }
  std::size_t back = bytes.size();
  if (!bytes.ends_with('\n')) {
    const std::size_t newline = bytes.rfind('\n');
    if (newline == std::string_view::npos) return false;
    back = newline + 1;
  }
  if (back <= front) return false;
  match.old_begin += front;
  match.new_begin += front;
  match.length = back - front;
  return true;
}

// The bytes of the new text between two offsets, asked for in increasing order: a view where
// one piece holds them, else a copy of their own, kept as long as this object.
class NewText {
 public:
  explicit NewText(std::span<const std::string_view> pieces) : _pieces(pieces) {}

  std::string_view bytes(std::size_t begin, std::size_t end) {
    if (begin == end) return {};
    while (_piece_start + _pieces[_piece].size() <= begin) {
      _piece_start += _pieces[_piece].size();
      ++_piece;
    }
    const std::string_view first = _pieces[_piece];
    if (end <= _piece_start + first.size()) return first.substr(begin - _piece_start, end - begin);
    std::string& copy = _copies.emplace_back();
    copy.reserve(end - begin);
    std::size_t start = _piece_start;
    for (std::size_t piece = _piece; start < end; ++piece) {
      const std::string_view text = _pieces[piece];
      const std::size_t from = begin > start ? begin - start : 0;
      copy.append(text.substr(from, std::min(text.size(), end - start) - from));
      start += text.size();
    }
    return copy;
  }

 private:
  std::span<const std::string_view> _pieces;
  std::size_t _piece = 0;           // the first piece that may hold the next bytes asked for
  std::size_t _piece_start = 0;     // where it begins in the new text
  std::deque<std::string> _copies;  // a deque, so that views into its strings stay valid
};

// One run of deleted and inserted lines between two unchanged ones, by the numbers (from 0) of
// their lines in each text, with their bytes: those deleted, a view of the old text also where
// there are none, and those inserted.
struct LineChange {
  std::size_t a_begin;
  std::size_t a_end;
  std::size_t b_begin;
  std::size_t b_end;
  std::string_view deleted;
  std::string_view inserted;
};

// Where the line with the index begins in the text that the lines split; its end for the index
// past the last one.
std::size_t line_offset(const Lines& lines, std::string_view text, std::size_t index) {
  return index < lines.size() ? static_cast<std::size_t>(lines[index].data() - text.data())
                              : text.size();
}

// Adds the changes that turn `a` into `b`, two stretches of whole lines whose first lines are
// numbered `a_line` and `b_line` in their texts.
void diff_stretch(std::string_view a, std::string_view b, std::size_t a_line, std::size_t b_line,
                  std::vector<LineChange>& changes) {
  const Trim shared = trim(a, b);
  const std::size_t head_lines = count_line_feeds(a.substr(0, shared.head));
  const std::string_view a_rest = a.substr(shared.head, a.size() - shared.head - shared.tail);
  const std::string_view b_rest = b.substr(shared.head, b.size() - shared.head - shared.tail);
  const Lines a_lines = split_lines(a_rest);
  const Lines b_lines = split_lines(b_rest);
  std::unordered_map<std::string_view, LineId> ids;
  const std::vector<LineId> a_ids = line_ids(a_lines, ids);
  const std::vector<LineId> b_ids = line_ids(b_lines, ids);
  for (const Change& change : changes_of(EditScript(a_ids, b_ids, ids.size()))) {
    const std::size_t deleted_at = line_offset(a_lines, a_rest, change.a_begin);
    const std::size_t inserted_at = line_offset(b_lines, b_rest, change.b_begin);
    changes.push_back({.a_begin = a_line + head_lines + change.a_begin,
                       .a_end = a_line + head_lines + change.a_end,
                       .b_begin = b_line + head_lines + change.b_begin,
                       .b_end = b_line + head_lines + change.b_end,
                       .deleted = a_rest.substr(
                           deleted_at, line_offset(a_lines, a_rest, change.a_end) - deleted_at),
                       .inserted = b_rest.substr(
                           inserted_at, line_offset(b_lines, b_rest, change.b_end) - inserted_at)});
  }
}

// The changes between the old text and the new one, with the copies of new bytes that they view.
// Only the stretches between the matches are compared line by line: the matches are equal lines
// by where their bytes come from.
std::vector<LineChange> changes_between(std::string_view old_text,
                                        std::span<const std::string_view> new_text,
                                        NewText& new_bytes) {
  std::size_t new_size = 0;
  for (const std::string_view piece : new_text) new_size += piece.size();
  std::vector<Match> matches;
  for (Match match : matches_of(old_text, new_text)) {
    if (cut_to_lines(match, old_text)) matches.push_back(match);
  }
  matches.push_back({old_text.size(), new_size, 0, true});
  std::vector<LineChange> changes;
  std::size_t old_at = 0;
  std::size_t new_at = 0;
  std::size_t counted = 0;  // the old text's bytes whose line feeds `old_line` counts
  std::size_t old_line = 0;
  std::ptrdiff_t lines_gained = 0;  // new lines less old lines, before `old_at`
  for (const Match& match : matches) {
    if (match.old_begin > old_at || match.new_begin > new_at) {
      old_line += count_line_feeds(old_text.substr(counted, old_at - counted));
      counted = old_at;
      const std::size_t first = changes.size();
      diff_stretch(old_text.substr(old_at, match.old_begin - old_at),
                   new_bytes.bytes(new_at, match.new_begin), old_line,
                   static_cast<std::size_t>(static_cast<std::ptrdiff_t>(old_line) + lines_gained),
                   changes);
      for (std::size_t i = first; i < changes.size(); ++i) {
        lines_gained += static_cast<std::ptrdiff_t>(changes[i].b_end - changes[i].b_begin) -
                        static_cast<std::ptrdiff_t>(changes[i].a_end - changes[i].a_begin);
      }
    }
    old_at = match.old_begin + match.length;
    new_at = match.new_begin + match.length;
  }
  return changes;
}

void write_line(OutputSink& out, char mark, std::string_view line) {
  out.write(std::string_view(&mark, 1));
  out.write(line);
  if (!line.ends_with('\n')) out.write("\n\\ No newline at end of file\n");
}

void write_lines(OutputSink& out, char mark, std::string_view lines) {
  for (const std::string_view line : split_lines(lines)) write_line(out, mark, line);
}

// Up to `count` lines of the text that end at `end`, a line's start, and their number.
struct Context {
  std::size_t begin;
  std::size_t end;
  std::size_t lines;
};

Context lines_before(std::string_view text, std::size_t end, std::size_t count) {
  Context context{end, end, 0};
  for (; context.lines < count && context.begin > 0; ++context.lines) {
    const std::size_t newline =
        context.begin >= 2 ? text.rfind('\n', context.begin - 2) : std::string_view::npos;
    context.begin = newline == std::string_view::npos ? 0 : newline + 1;
  }
  return context;
}

Context lines_from(std::string_view text, std::size_t begin, std::size_t count) {
  Context context{begin, begin, 0};
  for (; context.lines < count && context.end < text.size(); ++context.lines) {
    const std::size_t newline = text.find('\n', context.end);
    context.end = newline == std::string_view::npos ? text.size() : newline + 1;
  }
  return context;
}

// Writes the changes from `first` to `last` as one hunk with its context lines, which are the
// old text's.
void write_hunk(OutputSink& out, std::string_view old_text, std::span<const LineChange> changes,
                std::size_t first, std::size_t last) {
  const auto offset = [&](std::string_view bytes) {
    return static_cast<std::size_t>(bytes.data() - old_text.data());
  };
  const LineChange& opening = changes[first];
  const LineChange& closing = changes[last];
  const Context before = lines_before(old_text, offset(opening.deleted), context_lines);
  const Context after =
      lines_from(old_text, offset(closing.deleted) + closing.deleted.size(), context_lines);
  const std::size_t a_begin = opening.a_begin - before.lines;
  const std::size_t b_begin = opening.b_begin - before.lines;
  out.write("@@ -" + range(a_begin + 1, closing.a_end + after.lines - a_begin) + " +" +
            range(b_begin + 1, closing.b_end + after.lines - b_begin) + " @@\n");
  std::size_t at = before.begin;
  for (std::size_t i = first; i <= last; ++i) {
    const LineChange& change = changes[i];
    write_lines(out, ' ', old_text.substr(at, offset(change.deleted) - at));
    write_lines(out, '-', change.deleted);
    write_lines(out, '+', change.inserted);
    at = offset(change.deleted) + change.deleted.size();
  }
  write_lines(out, ' ', old_text.substr(at, after.end - at));
}

}  // namespace

void write_unified_diff(OutputSink& out, std::string_view old_text,
                        std::span<const std::string_view> new_text, const DiffLabels& labels) {
  NewText new_bytes(new_text);
  const std::vector<LineChange> changes = changes_between(old_text, new_text, new_bytes);
  if (changes.empty()) return;
  out.write("--- " + header_name(labels.old_name) + "\n");
  out.write("+++ " + header_name(labels.new_name) + "\n");
  for (std::size_t first = 0; first < changes.size();) {
    std::size_t last = first;
    while (last + 1 < changes.size() &&
           changes[last + 1].a_begin - changes[last].a_end <= hunk_gap) {
      ++last;
    }
    write_hunk(out, old_text, changes, first, last);
    first = last + 1;
  }
}

}  // namespace brevaki
