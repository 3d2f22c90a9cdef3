#pragma once

#include <string>
#include <utility>

#include "ini/failures.hpp"

namespace brevaki::testing {

// How the call ends the run: "status N: MESSAGE" for the Fatal it throws, "no failure" where it
// returns. Any other exception goes on to the test, which then fails naming it.
template <class Call>
std::string fatal_report(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const Fatal& failure) {
    return "status " + std::to_string(failure.status) + ": " + failure.what();
  }
  return "no failure";
}

}  // namespace brevaki::testing
