#pragma once

#include <cstdio>
#include <cstdlib>

namespace brevaki::fuzz {

// A promise every input must keep: a broken one is named on standard error and ends the run, which
// libFuzzer reports with the input that broke it.
inline void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

}  // namespace brevaki::fuzz
