/*
 * Runs the program with a table of command lines that pin down how several operations in one run
 * affect each other. A later failure cancels earlier edits but not output already printed, and a
 * later argument can change how an earlier one prints. Each row holds starting files, arguments,
 * optional standard input and the expected results, and the single parameterised body passes it to
 * check_case.
 */
#include <gtest/gtest.h>

#include "support/run_brevaki.hpp"

namespace brevaki::testing::run_test {
namespace {

// The mixed-case "Key" makes folding visible: a listing prints "Key" when names are kept and "key"
// when they are folded, and asking for "KEY" yields "v" only if case is ignored.
const Files file{{"a.ini", "[s]\nKey = v\n"}};

// The order of a run: loading mode, letter case of names, failures mapped to messages, and nothing
// written unless every operation succeeded.
class RunSequence : public ::testing::TestWithParam<Case> {};
TEST_P(RunSequence, Runs) { check_case(GetParam()); }

// The last --get settles letter case for the whole run: ending with "s key" makes the earlier
// listing print "key", ending with "s" alone makes it print "Key". New rows must give their fields
// in the order name, before, args, input, status, out, err, after, because designated initialisers
// have to follow declaration order.
INSTANTIATE_TEST_SUITE_P(Cases, RunSequence, ::testing::ValuesIn(std::vector<Case>{
    {.name = "failing_second_operation_writes_nothing", .before = file,
     .args = {"--existing=section", "--set", "a.ini", "s", "k", "x", "--set", "a.ini", "t", "j"},
     .status = 1, .err = "Section not found: t\n"},
    {.name = "param_not_found_names_param_as_typed", .before = file,
     .args = {"--existing", "--set", "a.ini", "s", "MISSING", "x"}, .status = 1,
     .err = "Parameter not found: MISSING\n"},
    {.name = "folded_lookup_finds_any_case", .before = file, .args = {"--get", "a.ini", "s", "KEY"},
     .out = "v\n"},
    {.name = "last_get_names_param_so_names_fold", .before = file,
     .args = {"--get", "a.ini", "s", "--get", "a.ini", "s", "key"}, .out = "key\nv\n"},
    {.name = "last_get_without_param_keeps_case", .before = file,
     .args = {"--get", "a.ini", "s", "Key", "--get", "a.ini", "s"}, .out = "v\nKey\n"},
    {.name = "earlier_get_output_survives_failure", .before = file,
     .args = {"--get", "a.ini", "s", "Key", "--get", "a.ini", "nosuch"}, .status = 1,
     .out = "v\n", .err = "Section not found: nosuch\n"},
    {.name = "missing_file_for_get", .args = {"--get", "a.ini"}, .status = 1,
     .err = "a.ini: No such file or directory\n"},
    {.name = "missing_file_with_existing", .args = {"--existing=file", "--set", "a.ini", "s"},
     .status = 1, .err = "a.ini: No such file or directory\n"},
    {.name = "set_creates_missing_file", .args = {"--set", "a.ini", "s", "k", "v"},
     .after = Files{{"a.ini", "[s]\nk = v\n"}}},
    {.name = "merge_section_missing_names_input_section", .before = file,
     .args = {"--existing=section", "--merge", "a.ini"}, .input = "[other]\nk = 1\n", .status = 1,
     .err = "Section not found: other\n"},
    {.name = "merge_of_standard_input_into_itself", .args = {"--merge", "-"}, .input = "[s]\n",
     .status = 1, .err = "stdin is closed\n"},
    {.name = "config_from_standard_input", .args = {"--set", "-", "s", "k", "x"},
     .input = "[s]\nk = v\n", .out = "[s]\nk = x\n"},
}), CaseName());

}  // namespace
}  // namespace brevaki::testing::run_test
