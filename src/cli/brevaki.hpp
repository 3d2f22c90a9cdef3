#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/run_state.hpp"

namespace brevaki {

// One invocation as the command line describes it: turns the words into options and operations,
// then runs them over the run state it extends.
class Brevaki : public RunState {
 public:
  Brevaki(int argc, char** argv);
  explicit Brevaki(std::vector<std::string> arguments);

  void run();

  std::vector<Operation> parse_options();
  [[noreturn]] void usage(int exitval) const;
  void apply_options(const std::vector<std::string>& option_words);
  void set_ini_options(const std::string& argument);
  void choose_printer();
  void check_operation(Operation& operation, std::optional<Mode> previous_mode);
  void check_default_section(Operation& operation);
  void check_storable_words() const;
  void check_write_options() const;

  std::vector<std::string> args;
};

}  // namespace brevaki
