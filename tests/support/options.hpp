#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "state/options.hpp"

namespace brevaki {

// An operation as the command line spells it: the operation word, then config file, section, param
// and value as far as they are given.
inline Operation operation(std::initializer_list<std::string> words) {
  Operation built;
  auto word = words.begin();
  for (const Mode mode : {Mode::get, Mode::set, Mode::del, Mode::merge}) {
    if (*word == operation_word(mode)) built.mode = mode;
  }
  for (std::optional<std::string>* field :
       {&built.config_file, &built.section, &built.param, &built.value}) {
    if (++word == words.end()) break;
    *field = *word;
  }
  return built;
}

// Ini options as --ini-options names them.
inline IniOptions ini_options_named(const std::vector<std::string>& items) {
  IniOptions options;
  for (const std::string& item : items) {
    if (item == "nospace") options.nospace = true;
    if (item == "space") options.space = true;
    if (item == "sectionspace") options.sectionspace = true;
    if (item == "ignoreindent") options.ignoreindent = true;
  }
  return options;
}

inline bool operator==(const Operation& a, const Operation& b) {
  return a.mode == b.mode && a.config_file == b.config_file && a.section == b.section &&
         a.param == b.param && a.value == b.value;
}

// How a failing expectation shows an operation: as its words.
inline void PrintTo(const Operation& operation, std::ostream* out) {
  *out << operation_word(operation.mode);
  for (const auto* field :
       {&operation.config_file, &operation.section, &operation.param, &operation.value}) {
    if (*field) *out << " \"" << **field << '"';
  }
}

}  // namespace brevaki
