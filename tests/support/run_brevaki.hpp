#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace brevaki::testing {

enum class Stream { open, closed };
// How often a case runs: an edit run a second time must leave every file as the first run left it.
enum class Runs { once, twice };

struct RunResult {
  int status = -1;  // the exit status, or 128 + the signal that ended the process
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string input;  // standard input; a pipe fed with this text
  Stream in = Stream::open;
  Stream out = Stream::open;
  std::string program = BREVAKI_BINARY;  // run as argv[0] "brevaki" unless args say otherwise
  std::vector<std::string> prefix;       // a command that runs the program, such as setpriv
  std::string input_path;                // when set, standard input is this file opened for reading
};

// Runs the built program in `dir` with the arguments (argv[0] is "brevaki"). When the environment
// variable BREVAKI_TEST_WRAPPER holds a command (such as "valgrind --error-exitcode=99 -q"), every
// run goes through it, after any prefix of the options.
RunResult run_brevaki(const std::filesystem::path& dir, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// Runs a command through sh; returns what it printed on both streams, and its wait status through
// `status` where one is given.
std::string shell(const std::string& command, int* status = nullptr);

// A path in single quotes, for a shell command line (the test paths hold no quote).
inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Something flagged or mounted for a test, undone by a shell command when it ends, before its
// directory is removed.
class Undo {
 public:
  explicit Undo(std::string command) : _command(std::move(command)) {}
  Undo(const Undo&) = delete;
  Undo& operator=(const Undo&) = delete;
  ~Undo() { shell(_command); }

 private:
  std::string _command;
};

// One end-to-end case: files before, a command line, and everything that must come out.
struct Case {
  std::string name;
  Files before;
  std::vector<std::string> args;
  std::string input;
  int status = 0;
  std::string out;
  std::string err;
  std::optional<Files> after;  // absent: every file exactly as before
  Stream in = Stream::open;
  Stream stdout_state = Stream::open;
  Runs runs = Runs::once;
};

void PrintTo(const Case& c, std::ostream* os);

// Runs the case in a fresh directory and compares status, outputs and files byte for byte; with
// Runs::twice it then runs the same command line again, which must succeed as the first run did
// and leave every file byte for byte as it was.
void check_case(const Case& c);

// For INSTANTIATE_TEST_SUITE_P: names each instance after its case.
struct CaseName {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& p) const {
    return p.param.name;
  }
};

}  // namespace brevaki::testing
