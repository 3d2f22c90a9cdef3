#include "output/build_output_text.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_set>

#include "input/regex.hpp"
#include "state/run_state.hpp"
#include "ini/large_buffer.hpp"
#include "ini/line_syntax.hpp"

namespace brevaki {

namespace output_text {

namespace {

bool at_line_start(std::string_view text, std::size_t pos) {
  // A lone "\r" ends a line as well; before a "[" it cannot be the first half of "\r\n".
  return pos == 0 || text[pos - 1] == '\n' || text[pos - 1] == '\r';
}

// Length of the line end at pos: 2 for "\r\n", 1 for "\n" or a lone "\r", 0 for anything else.
std::size_t line_end_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || (text[pos] != '\n' && text[pos] != '\r')) return 0;
  return text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
}

// Position after the run of line ends that starts at pos.
std::size_t skip_line_ends(std::string_view text, std::size_t pos) {
  for (std::size_t n = line_end_at(text, pos); n != 0; n = line_end_at(text, pos)) pos += n;
  return pos;
}

// Length of the run of line ends that finishes at end.
std::size_t line_ends_before(std::string_view text, std::size_t end) {
  std::size_t pos = end;
  while (pos > 0 && (text[pos - 1] == '\n' || text[pos - 1] == '\r')) {
    pos -= pos > 1 && text[pos - 1] == '\n' && text[pos - 2] == '\r' ? 2U : 1U;
  }
  return end - pos;
}

}  // namespace

std::string remove_header_line(std::string text, std::string_view name, bool blank_follows_too) {
  const std::string header = "[" + std::string(name) + "]";
  // The text is erased in place and then returned as itself: returning what erase() returns, a
  // reference, would copy the whole text.
  if (blank_follows_too && text.starts_with(header)) {
    const std::size_t ending = line_end_at(text, header.size());
    const std::size_t blank = ending == 0 ? 0 : line_end_at(text, header.size() + ending);
    if (blank != 0) {
      text.erase(0, header.size() + ending + blank);
      return text;
    }
  }
  for (std::size_t pos = text.find(header); pos != std::string::npos;
       pos = text.find(header, pos + 1)) {
    const std::size_t ending = line_end_at(text, pos + header.size());
    if (ending != 0 && at_line_start(text, pos)) {
      text.erase(pos, header.size() + ending);
      return text;
    }
  }
  return text;
}

std::string erase_all(std::string text, std::string_view what) {
  // Compacted in place: what is kept only ever moves towards the front, behind the reading
  // position, so a large text needs no second buffer.
  std::size_t kept = text.find(what);
  if (kept == std::string::npos) return text;
  std::size_t copied = kept + what.size();
  for (std::size_t pos = text.find(what, copied); pos != std::string::npos;
       pos = text.find(what, copied)) {
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(copied),
              text.begin() + static_cast<std::ptrdiff_t>(pos),
              text.begin() + static_cast<std::ptrdiff_t>(kept));
    kept += pos - copied;
    copied = pos + what.size();
  }
  text.erase(kept, copied - kept);
  return text;
}

std::string space_sections(std::string_view text) {
  std::string out;
  reserve_large(out, text.size() + 64);
  // The first "]" at or after the scan position; it only ever moves forward, which keeps lines that
  // begin with "[" but hold no "]" from costing a search to the end of the text each.
  std::size_t close = text.find(']');
  const auto is_header = [&](std::size_t pos) {
    if (pos >= text.size() || text[pos] != '[') return false;
    if (close != std::string_view::npos && close <= pos) close = text.find(']', pos + 1);
    return close != std::string_view::npos && close > pos + 1;
  };

  std::size_t pos = skip_line_ends(text, 0);
  while (pos < text.size()) {
    const std::size_t run_end = skip_line_ends(text, pos);
    if (run_end == pos) {
      out += text[pos++];
      continue;
    }
    if (is_header(run_end)) {
      // The line above keeps its own line end and the first empty line below it its own, which
      // stay as they are when a later pass changes the end of the line above. Where no empty line
      // stands, one is made, ended as the line above is: a "\n" behind a lone "\r" would only
      // make the two one "\r\n".
      const std::size_t own = line_end_at(text, pos);
      const std::size_t blank = line_end_at(text, pos + own);
      out.append(text.substr(pos, own + blank));
      if (blank == 0) out += text.substr(pos, own) == "\r" ? '\r' : '\n';
    } else {
      out.append(text.substr(pos, run_end - pos));
    }
    pos = run_end;
  }
  const std::size_t trailing = line_ends_before(out, out.size());
  if (trailing != 0) out.resize(out.size() - trailing + line_end_at(out, out.size() - trailing));
  // The last line ends in "\n", as every text that write-back makes does.
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

std::string join_created_headers(std::string text, const std::vector<std::string>& names) {
  std::unordered_set<std::string_view> pending(names.begin(), names.end());
  // Line feeds are only taken out, so the text is compacted in place: `kept` bytes at the front
  // are final, and the scan stays at or ahead of them.
  const std::string_view all(text);
  std::size_t kept = 0;
  const auto keep = [&](std::size_t from, std::size_t to) {
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(from),
              text.begin() + static_cast<std::ptrdiff_t>(to),
              text.begin() + static_cast<std::ptrdiff_t>(kept));
    kept += to - from;
  };
  std::size_t line_start = 0;
  while (line_start < all.size() && !pending.empty()) {
    std::size_t line_end = all.find('\n', line_start);
    if (line_end == std::string_view::npos) break;
    bool joined = false;
    if (line_end + 1 < all.size() && all[line_end + 1] == '[') {
      const std::size_t next_end = all.find('\n', line_end + 1);
      if (next_end != std::string_view::npos) {
        const std::string_view next = all.substr(line_end + 1, next_end - line_end - 1);
        // Looked up before anything is moved: `next` lies ahead of every byte written so far.
        joined = next.size() >= 2 && next.back() == ']' &&
                 pending.erase(next.substr(1, next.size() - 2)) != 0;
      }
    }
    keep(line_start, joined ? line_end : line_end + 1);  // a joined header's line feed goes
    line_start = line_end + 1;
  }
  keep(line_start, all.size());
  text.resize(kept);
  return text;
}

std::string to_windows_line_ends(std::string_view text) {
  std::string out;
  reserve_large(out, text.size() + text.size() / 16);
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] == '\n') {
      out += "\r\n";
    } else if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
      out += "\r\n";
      ++pos;
    } else {
      out += text[pos];
    }
  }
  return out;
}

std::string first_line_ending_in_style(std::string text, bool windows_line_ends) {
  const std::size_t end = text.find_first_of("\r\n");
  if (end == std::string::npos) return text;
  const bool carriage_return_line_feed = text.compare(end, 2, "\r\n") == 0;
  if (windows_line_ends && text[end] == '\r' && !carriage_return_line_feed) {
    text.insert(end + 1, 1, '\n');
  } else if (!windows_line_ends && carriage_return_line_feed) {
    text.erase(end, 1);
  }
  return text;
}

}  // namespace output_text

bool RunState::deletes_all_globals() const {
  return mode == Mode::del && section == default_section && !param;
}

// An edit that names "DEFAULT" keeps the header put in front, unless the text has its own: that
// is the one to keep, and a second above it would give the global lines a header of their own.
bool RunState::removes_added_default_header() const {
  const bool explicit_default_kept = section_explicit_default.value_or(false) &&
                                     (mode == Mode::set || mode == Mode::merge) &&
                                     !own_default_header;
  return added_default_section && !explicit_default_kept;
}

std::string RunState::build_output_text() {
  using namespace output_text;
  const bool sectionspace = ini_options.sectionspace;

  if (removed_section && !sectionspace) document->tidy_layout();
  std::string text = document->serialize();
  if (!text.empty() && text.back() != '\n') text += '\n';
  // The placeholder goes first: it is not UTF-8, which the patterns of the later passes require.
  if (has_bare_names) {
    text = erase_all(std::move(text), (ini_options.nospace ? "=" : " = ") + std::string(no_arg));
    // Under "nospaceedit" the filter completed the lines read with " = ", while the document
    // writes a new bare name with "=".
    if (ini_options.nospaceedit) text = erase_all(std::move(text), "=" + std::string(no_arg));
  }

  const bool deleted_all_globals = deletes_all_globals();
  if (removes_added_default_header() || deleted_all_globals) {
    text = remove_header_line(std::move(text), default_section, !newline_at_start);
  }
  // Deleting every global parameter takes out every "[DEFAULT]" header of the file, also where a
  // header put in front for the parse went first or the file has more than one, as the next runs
  // would: the same edit run twice must leave the file as the first run did.
  if (deleted_all_globals) {
    for (std::size_t size = 0; size != text.size();) {
      size = text.size();
      const bool blank_follows_too = !line_syntax::begins_with_empty_line(text);
      text = remove_header_line(std::move(text), default_section, blank_follows_too);
    }
  }

  if (default_prefix_used) text = erase_all(std::move(text), default_adjust_prefix);

  if (sectionspace) {
    text = space_sections(text);
  } else if (!created_sections.empty()) {
    // The prefix is gone from the text by now, so a prefixed section is found under the name the
    // file shows.
    std::vector<std::string> headers;
    headers.reserve(created_sections.size());
    for (const std::string& name : created_sections) {
      headers.push_back(default_prefix_used ? erase_all(name, default_adjust_prefix) : name);
    }
    text = join_created_headers(std::move(text), headers);
  }

  if (indented && replace_leading) text = replace_leading->replace_all(text, "\\2\\1");
  if (windows_eol) text = to_windows_line_ends(text);
  // The next run takes the line-ending style from the first line. Where the edits have brought a
  // line of another ending to the front of a text that mixes them, that line takes the text's
  // style: otherwise running the same edits again would rewrite every line ending of the file.
  text = first_line_ending_in_style(std::move(text), windows_eol);
  // A text that begins with U+FEFF gets a mark in front even where it had none, or the next run
  // would take the character for the mark: an edit can bring a line that begins with one to the
  // front.
  if (bom || text.starts_with(line_syntax::byte_order_mark)) {
    text.insert(0, line_syntax::byte_order_mark);
  }
  return text;
}

}  // namespace brevaki
