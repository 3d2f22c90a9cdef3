#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace brevaki {

// The failure kinds that operations raise and the run sequence words into messages. They carry data;
// OS errors travel as std::system_error with the errno and the path concerned.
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

// what() is the message text, one line naming the line number and the offending line.
struct ParseError : Failure {
  using Failure::Failure;
};

// A parameter line stands before the first section header.
struct MissingSectionHeader : ParseError {
  using ParseError::ParseError;
};

}  // namespace brevaki
