#pragma once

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

// Writes the unified diff, with three lines of context, that turns `old_text` into `new_text`, and
// nothing when the two are equal. A line ends at "\n", so a "\r" before it belongs to the line and
// a byte-order mark to the first line: GNU patch, given the diff, rebuilds the new text byte for
// byte. The bytes the texts share at their start and end are passed over before any line is
// compared, so that one edit of a large file costs about one comparison of the two texts. Throws
// what the sink throws.
void write_unified_diff(OutputSink& out, std::string_view old_text, std::string_view new_text,
                        const DiffLabels& labels);

}  // namespace brevaki
