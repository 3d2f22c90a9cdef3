#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/run_state.hpp"
#include "ini/failures.hpp"
#include "ini/line_source.hpp"

namespace brevaki {

// An invocation whose documents are loaded straight from text, as the input filter would hand it
// over.
class EditFixture : public testing::Test {
 protected:
  static IniDocument document(const std::string& text, NameCase name_case,
                              Delimiters delimiters = Delimiters::spaced,
                              Indentation indentation = Indentation::continues_values) {
    IniDocument parser(name_case, delimiters, Respace::no, indentation);
    TextBuffer lines(std::make_shared<const std::string>(text));
    parser.load(lines);
    return parser;
  }

  void load(const std::string& text) { brevaki.document = document(text, NameCase::fold); }
  void load_merge_input(const std::string& text) {
    brevaki.merge_input = document(text, NameCase::preserve);
  }

  // Runs `edit` and tells what came of it: the document's text, or the failure it raised.
  template <class Edit>
  std::string outcome(Edit edit) {
    try {
      edit();
    } catch (const SectionNotFound& failure) {
      return "SectionNotFound " + failure.section;
    } catch (const ParamNotFound& failure) {
      return "ParamNotFound " + failure.section + " " + failure.param;
    }
    return brevaki.document->serialize();
  }

  RunState brevaki;
};

// The four --existing settings, in the order of the expectation columns of a table.
// An --existing level, or its absence, with the name the option gives it.
struct ExistingLevel {
  std::optional<Existing> existing;
  std::string name;
};

inline const std::vector<ExistingLevel>& existing_levels() {
  static const std::vector<ExistingLevel> levels{{std::nullopt, "<absent>"},
                                                 {Existing::file, "file"},
                                                 {Existing::section, "section"},
                                                 {Existing::param, "param"}};
  return levels;
}

}  // namespace brevaki
