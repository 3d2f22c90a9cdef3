#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/run_brevaki.hpp"

// Case builders shared by the editing tables: every case runs on one file, a.ini.
namespace brevaki::testing {

// A run on a.ini that succeeds and leaves the file as `after`; the same run a second time leaves it
// so.
inline Case edits(std::string name, std::string before, std::vector<std::string> args,
                  std::string after, std::string input = "") {
  return {.name = std::move(name),
          .before = {{"a.ini", std::move(before)}},
          .args = std::move(args),
          .input = std::move(input),
          .after = Files{{"a.ini", std::move(after)}},
          .runs = Runs::twice};
}

// A run on a.ini that fails with the message `err` and leaves the file alone.
inline Case fails(std::string name, std::string before, std::vector<std::string> args,
                  std::string err, std::string input = "") {
  return {.name = std::move(name),
          .before = {{"a.ini", std::move(before)}},
          .args = std::move(args),
          .input = std::move(input),
          .status = 1,
          .err = std::move(err)};
}

// What a run comes to: the file afterwards, or the message of its failure.
struct Outcome {
  std::optional<std::string> after;
  std::string err;
};
inline Outcome becomes(std::string after) { return {.after = std::move(after)}; }
inline Outcome error(std::string err) { return {.err = std::move(err)}; }

// One case per --existing setting (none, "file", "section", and a bare --existing for "param"),
// with `input` on standard input.
inline std::vector<Case> by_existing(const std::string& name, const std::string& before,
                                     const std::vector<std::string>& words,
                                     const std::array<Outcome, 4>& outcomes,
                                     const std::string& input = "") {
  const std::array<std::pair<const char*, const char*>, 4> levels{
      {{"none", nullptr},
       {"file", "--existing=file"},
       {"section", "--existing=section"},
       {"param", "--existing"}}};
  std::vector<Case> cases;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    std::vector<std::string> args = words;
    if (levels[i].second) args.insert(args.begin(), levels[i].second);
    const std::string case_name = name + "_existing_" + levels[i].first;
    const Outcome& outcome = outcomes[i];
    cases.push_back(outcome.after ? edits(case_name, before, args, *outcome.after, input)
                                  : fails(case_name, before, args, outcome.err, input));
  }
  return cases;
}

}  // namespace brevaki::testing
