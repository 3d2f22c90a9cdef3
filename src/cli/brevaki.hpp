#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/text_pieces.hpp"
#include "state/run_state.hpp"

namespace brevaki {

// One invocation as the command line describes it: turns the words into options and operations,
// then runs them over the run state it extends.
class Brevaki : public RunState {
 public:
  Brevaki(int argc, char** argv);
  explicit Brevaki(std::vector<std::string> arguments);

  // Runs the whole invocation and returns its exit status. Every failure of the run ends here,
  // reported on standard error; what the run printed before it still reaches standard output.
  int run();
  // The steps of the run, from the command line to the file written back. Throws the failure that
  // ends the run.
  void run_operations();
  // The edit that the operations make of a configuration text, as the run makes it between
  // reading its file and writing it back: the text loaded as the file is, the operations applied in
  // order, and the text to write. The merge input, where there is one, is loaded already. Throws
  // what loading and the operations throw.
  TextPieces edit(std::shared_ptr<const std::string> text,
                  const std::vector<Operation>& operations);
  // Runs the operations in order against the loaded document.
  void apply(const std::vector<Operation>& operations);

  std::vector<Operation> parse_options();
  // The usage text, naming the program as it was invoked.
  [[nodiscard]] std::string usage() const;
  // Prints the usage text for --help: on standard output, or on standard error where that is
  // closed.
  void show_help() const;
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
