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
  auto word = words.begin();
  Operation built{.mode = mode_named(*word).value_or(Mode::get)};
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
  for (const std::string& item : items) options.set_named(item);
  return options;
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
