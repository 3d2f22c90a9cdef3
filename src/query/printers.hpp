#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "state/output_sink.hpp"

namespace brevaki {

using OptionalText = std::optional<std::string_view>;

// A value as every format shows it: a bare name's placeholder is left out.
std::string_view shown_value(OptionalText value);

// The default output format: section names, parameter names, or bare values, one per line.
class Print {
 public:
  explicit Print(OutputSink& out) : _out(out) {}
  Print(const Print&) = delete;
  Print& operator=(const Print&) = delete;
  virtual ~Print() = default;

  virtual void section_header(std::string_view section);
  virtual void name_value(OptionalText name, OptionalText value, OptionalText section = {});
  // Every value of one parameter (--all), in file order: by default each on a line of its own.
  virtual void values(std::string_view name, std::span<const std::string> values,
                      std::string_view section);
  // Called once a --get operation has handed over everything it found.
  virtual void end_operation() {}

 protected:
  OutputSink& _out;
};

// "ini": "[section]" headers and "name = value" lines.
class PrintIni : public Print {
 public:
  explicit PrintIni(OutputSink& out, std::string sep = " ") : Print(out), _sep(std::move(sep)) {}

  void section_header(std::string_view section) override;
  void name_value(OptionalText name, OptionalText value, OptionalText section = {}) override;
  // A "name = value" line for each value.
  void values(std::string_view name, std::span<const std::string> values,
              std::string_view section) override;

 private:
  std::string _sep;
};

// "ini" with the "nospace" option: "name=value".
class PrintIniNoSpace : public PrintIni {
 public:
  explicit PrintIniNoSpace(OutputSink& out) : PrintIni(out, "") {}
};

// "lines": one self-contained "[ section ] name = value" line per parameter.
class PrintLines : public Print {
 public:
  using Print::Print;
  void name_value(OptionalText name, OptionalText value, OptionalText section = {}) override;
  // A "[ section ] name = value" line for each value.
  void values(std::string_view name, std::span<const std::string> values,
              std::string_view section) override;
};

// "sh": shell variable assignments that are safe to eval.
class PrintSh : public Print {
 public:
  using Print::Print;
  // The values as quoted words on one line, for `eval "set -- $(brevaki --get --all ...)"`.
  void values(std::string_view name, std::span<const std::string> values,
              std::string_view section) override;
  // Throws Fatal for a name that is not a plain shell variable name.
  void name_value(OptionalText name, OptionalText value, OptionalText section = {}) override;
  static bool valid_sh_identifier(std::string_view identifier);
};

// "json": one JSON text per --get operation, on one line, written only once the operation is
// complete, so that a failing operation prints nothing. A name_value without a name makes the text
// a single JSON string; otherwise it is an object of names, with section_header opening a nested
// object for each section.
class PrintJson : public Print {
 public:
  using Print::Print;
  void section_header(std::string_view section) override;
  void name_value(OptionalText name, OptionalText value, OptionalText section = {}) override;
  // The values as one JSON array.
  void values(std::string_view name, std::span<const std::string> values,
              std::string_view section) override;
  void end_operation() override;

 private:
  std::string _text;  // the JSON text so far, without the brackets still to be closed
  bool _in_section = false;
  bool _section_empty = true;
  bool _object_empty = true;
  bool _single_value = false;
};

}  // namespace brevaki
