#pragma once

#include <string>
#include <string_view>
#include <vector>

// The text passes of write-back, each one linear pass over the whole text: a merge may create
// thousands of sections, so nothing here searches the text once per section.
namespace brevaki::output_text {

// Removes the header line "[name]" with its line end, "\n", "\r\n" or a lone "\r". When
// `blank_follows_too` holds and the text begins with the header and an empty line, both go.
// Otherwise the first such line that stands alone (at the start of the text or after a line end)
// goes, and text that merely contains it, such as a value, keeps it.
std::string remove_header_line(std::string text, std::string_view name, bool blank_follows_too);

// Every occurrence of `what` removed.
std::string erase_all(std::string text, std::string_view what);

// Exactly one blank line before every section header that begins a line, none at the start, one
// line end, ending in a line feed, at the end. "\r\n" counts as one line end and a lone "\r" as
// one too, so that a Windows or a lone-"\r" text settles after one run.
std::string space_sections(std::string_view text);

// For each name, the first "\n[name]\n" loses its first "\n"; a name given twice still takes only
// one, since a header that lost its line end would be glued to the line above.
std::string join_created_headers(std::string text, const std::vector<std::string>& names);

// Every line end, "\n" or "\r\n", made "\r\n".
std::string to_windows_line_ends(std::string_view text);

// The first line's ending made "\r\n" where it is a lone "\r" and `windows_line_ends` holds, or
// "\n" where it is "\r\n" and `windows_line_ends` does not hold; otherwise the text as it is.
std::string first_line_ending_in_style(std::string text, bool windows_line_ends);

}  // namespace brevaki::output_text
