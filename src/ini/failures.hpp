#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace brevaki {

// The failure kinds that operations raise and the run sequence words into messages. They carry
// data; OS errors travel as std::system_error with the errno and the path concerned.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SectionNotFound : Failure {
  explicit SectionNotFound(std::string name)
      : Failure("section not found: " + name), section(std::move(name)) {}
  std::string section;
};

struct ParamNotFound : Failure {
  ParamNotFound(std::string section_name, std::string param_name)
      : Failure("parameter not found: " + param_name),
        section(std::move(section_name)),
        param(std::move(param_name)) {}
  std::string section;
  std::string param;
};

// Why no parameter line can hold a value so that it reads back: part of it would read as a
// comment, or its lines would not come back as they are.
enum class ValueProblem { comment, lines };

struct UnwritableValue : Failure {
  UnwritableValue(ValueProblem why, std::string text)
      : Failure("value cannot be written: " + text), problem(why), value(std::move(text)) {}
  ValueProblem problem;
  std::string value;
};

// A list item that holds the list's separator: it would read back as more than one item.
struct UnlistableItem : Failure {
  UnlistableItem(std::string text, std::optional<std::string> list_separator)
      : Failure("item cannot be listed: " + text),
        item(std::move(text)),
        separator(std::move(list_separator)) {}
  std::string item;
  std::optional<std::string> separator;  // absent where any white space separates items
};

// A file that cannot be replaced by a new one, or not by one that the host would take for the same
// file. Carries the file, why, the OS error behind it (0 when none was reported: an attribute
// that a file system dropped without a word) and whether rewriting the file in place would work.
struct ReplaceRefused : Failure {
  enum class InPlace { fails_too, works, keeps_it };
  ReplaceRefused(std::string path_name, std::string why, int error, InPlace in_place_edit)
      : Failure("cannot replace " + path_name + " " + why),
        path(std::move(path_name)),
        reason(std::move(why)),
        error_number(error),
        in_place(in_place_edit) {}
  std::string path;
  std::string reason;  // completes "cannot replace the file ..."
  int error_number;
  InPlace in_place;
};

// An in-place edit's backup that would not keep what the file has: the copy cannot be given the
// file's owner, extended attributes, ACL or permission bits. Carries the file, what would be lost
// (completing "cannot back up the file ...") and the OS error behind it (0 when none was reported).
struct BackupRefused : Failure {
  BackupRefused(std::string path_name, std::string why, int error)
      : Failure("cannot back up " + path_name + " " + why),
        path(std::move(path_name)),
        reason(std::move(why)),
        error_number(error) {}
  std::string path;
  std::string reason;
  int error_number;
};

// A change to a file that the run could read but not open for writing; what() is the one-line
// message, as opening it for writing would have given.
struct WriteRefused : Failure {
  using Failure::Failure;
};

// what() is the message text, one line naming the line number and the offending line.
struct ParseError : Failure {
  using Failure::Failure;
};

// A parameter line stands before the first section header.
struct MissingSectionHeader : ParseError {
  using ParseError::ParseError;
};

// A failure worded where it is found, as a step that cannot go on reports it: what() is the whole
// report for standard error, one line or more without the last newline, and `status` the exit
// status.
struct Fatal : Failure {
  explicit Fatal(const std::string& message, int exit_status = 1)
      : Failure(message), status(exit_status) {}
  int status;
};

// A command line that names no run that brevaki can make: what() is the report, empty where getopt
// has already written it, that the usage text follows on standard error, with status 1.
struct UsageFailure : Failure {
  using Failure::Failure;
};

// Ends the run with status 0 before it opens any file: --help or --version has printed what was
// asked. Not a Failure, so that no catch of failures takes it for one.
struct EarlyExit {};

}  // namespace brevaki
