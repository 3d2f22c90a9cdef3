#pragma once

#include <span>
#include <string>
#include <string_view>

#include "state/output_sink.hpp"

namespace brevaki {

// The names that the header lines of a unified diff give the two texts ("--- OLD", "+++ NEW");
// "/dev/null" stands for a file that did not exist.
struct DiffLabels {
  std::string old_name;
  std::string new_name;
};

// Writes the unified diff, with three lines of context, that turns `old_text` into the new text,
// the concatenation of `new_text`, and nothing when the two are equal. A line ends at "\n", so a
// "\r" before it belongs to the line and a byte-order mark to the first line: GNU patch, given the
// diff, rebuilds the new text byte for byte. A piece that views the old text, after the old bytes
// that earlier pieces view, is taken as equal there without a look at its bytes; only the lines
// between such pieces are compared, so that the cost follows the edits, not the size of the text.
// Throws what the sink throws.
void write_unified_diff(OutputSink& out, std::string_view old_text,
                        std::span<const std::string_view> new_text, const DiffLabels& labels);

}  // namespace brevaki
