/*
 * Runs the program's --get with --format=json on small files and compares status, output and error
 * text with each Case. Json.Runs hands the Case to check_case and then gives the expected text to
 * jq and python3, so an expectation that is not valid JSON fails too. The round-trip test takes
 * the program's real JSON, has the same two readers turn it into the "lines" format and compares
 * that with the program's own lines output. Both tests find their readers through find_reader and
 * skip when one is not installed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_brevaki.hpp"

namespace brevaki::testing::json_test {
namespace {

// A global "g", a section that repeats it and adds "a", and an empty section.
const Files example{{"f.ini", "g = 1\n[s1]\na = 2\ng = 1\n[s2]\n"}};
// "g" overridden, "h" inherited unchanged, "k" the section's own.
const Files overrides{{"f.ini", "g = 1\nh = 1\n[s]\ng = 2\nk = 1\n"}};
// The header stands but holds nothing: a listing of the whole file leaves DEFAULT out, while a
// request for DEFAULT by name still answers {}.
const Files empty_default{{"f.ini", "[DEFAULT]\n[s]\na = 1\n"}};
const Files empty_file{{"f.ini", ""}};
const Files mixed_case{{"f.ini", "[s]\nMixed = 1\n"}};
// Every kind of text a JSON string must carry: quotes, backslashes, a tab, a line break (a
// continuation line), an escape character, text beyond ASCII, a bare name and an empty value.
const Files awkward{{"f.ini",
                     "[s]\n"
                     "quotes = say \"hi\" 'there'\n"
                     "path = C:\\dir\\new\n"
                     "tab = a\tb\n"
                     "lines = first\n  second\n"
                     "escape = \x1b[1m\n"
                     "text = gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x99\x82\n"
                     "flag\n"
                     "empty =\n"
                     "[na\xc3\xafve \"q\"]\n"
                     "k\\ey = v\n"}};
// A carriage return taken into a value would turn "1" into "1\r" in the JSON and fail the
// comparison.
const Files windows{{"f.ini", "g = 1\r\n[s]\r\na = 2\r\n"}};

const std::string awkward_section =
    R"({"quotes":"say \"hi\" 'there'","path":"C:\\dir\\new","tab":"a\tb",)"
    R"("lines":"first\nsecond","escape":"\u001b[1m",)"
    "\"text\":\"gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x99\x82\","
    R"("flag":"","empty":""})";

class Json : public ::testing::TestWithParam<Case> {};

// Tries the directories of PATH in order and returns the first match joined with its directory:
// with "/usr/bin:/bin" and "jq" that is /usr/bin/jq, then /bin/jq. Nothing found gives nullopt,
// which the tests turn into a skip.
std::optional<std::string> find_program(const std::string& name) {
  // Only an unset PATH takes the two default directories; a PATH that is set but empty yields no
  // directory at all, so nothing is found.
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    // X_OK asks for permission to execute, so a file of the right name without it is passed over
    // and the search goes on.
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

// The JSON reader to run for `name`. The python3 found on PATH may be a launcher script (pyenv's
// shim, for one) that takes longer than the check itself; the interpreter behind it, which Python
// names itself, is asked for once and then run directly.
std::optional<std::string> find_reader(const std::string& name) {
  const std::optional<std::string> program = find_program(name);
  // jq and a missing python3 leave here, which is why the lambda below can dereference `program`
  // without a check.
  if (!program || name != "python3") return program;
  // Initialised by the first call that finds python3 and kept for the whole process, the fallback
  // value included. The reference to the local `program` is used only during that call.
  static const std::string interpreter = [&program] {
    TempDir dir;
    const RunResult run = run_brevaki(dir.path(), {"-c", "import sys; print(sys.executable)"},
                                      {.program = *program});
    // Python prints a lone line feed when it does not know its own path, so fewer than two
    // characters hold no path. That and a failed run both fall back to the program found on PATH.
    if (run.status != 0 || run.out.size() < 2) return *program;
    // Cuts the line feed that print adds: "/usr/bin/python3\n" has 17 characters and 16 are kept.
    return run.out.substr(0, run.out.size() - 1);
  }();
  return interpreter;
}

// Runs a JSON reader on `text`; it must read every line as one JSON text.
RunResult read_with(const std::string& program, const std::vector<std::string>& args,
                    const std::string& text) {
  TempDir dir;
  // The helper that starts the program under test starts the reader as well: `program` names the
  // executable to run instead, and `text` becomes its standard input.
  return run_brevaki(dir.path(), args, {.input = text, .program = program});
}

// Python's json module reading each line as one JSON text, not as a stream of them.
const std::string python_reads_lines =
    "import json, sys\n"
    "for line in sys.stdin.buffer:\n"
    "    assert line.endswith(b'\\n'), 'unterminated line'\n"
    "    json.loads(line)\n";

TEST_P(Json, Runs) {
  const Case& c = GetParam();
  check_case(c);
  // Failure cases without output end here, since jq -e exits with a non-zero status when it gets
  // no value. A failure case that printed something before its error goes on to the readers.
  if (c.out.empty()) return;
  // jq's -e also makes a last value of null or false a failure; the objects and strings expected
  // here, "" included, count as success.
  for (const auto& [reader, args] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"jq", {"-e", "."}}, {"python3", {"-c", python_reads_lines}}}) {
    SCOPED_TRACE(reader);
    const std::optional<std::string> program = find_reader(reader);
    // The skip leaves the whole test body, so without jq python3 is not tried either. A failure
    // already recorded by check_case still counts.
    if (!program) GTEST_SKIP() << reader << " is not installed";
    const RunResult read = read_with(*program, args, c.out);
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.err, "");
  }
}

// The request's depth sets the shape: a file gives an object of objects, a section one object, a
// parameter a bare string. A section's listing leaves out what equals the global value, so s1
// shows only "a" although its text repeats g = 1, yet asking for g in s1 answers "1". In
// `overrides`, g = 2 differs from the global 1 and is listed. The last case gives the format once
// and expects it to hold for the later --get operations, one line each.
INSTANTIATE_TEST_SUITE_P(Requests, Json, ::testing::ValuesIn(std::vector<Case>{
    {.name = "everything", .before = example, .args = {"--get", "--format=json", "f.ini"},
     .out = R"({"DEFAULT":{"g":"1"},"s1":{"a":"2"},"s2":{}})" "\n"},
    {.name = "section", .before = example, .args = {"--get", "--format=json", "f.ini", "s1"},
     .out = R"({"a":"2"})" "\n"},
    {.name = "section_empty", .before = example,
     .args = {"--get", "--format=json", "f.ini", "s2"}, .out = "{}\n"},
    {.name = "value", .before = example, .args = {"--get", "--format=json", "f.ini", "s1", "a"},
     .out = "\"2\"\n"},
    {.name = "value_inherited", .before = example,
     .args = {"--get", "--format=json", "f.ini", "s1", "g"}, .out = "\"1\"\n"},
    {.name = "default_strips_nothing", .before = example,
     .args = {"--get", "--format=json", "f.ini", "DEFAULT"}, .out = R"({"g":"1"})" "\n"},
    {.name = "empty_word_is_default", .before = example,
     .args = {"--get", "--format=json", "f.ini", ""}, .out = R"({"g":"1"})" "\n"},
    {.name = "overrides_listed_inherited_left_out", .before = overrides,
     .args = {"--get", "--format=json", "f.ini"},
     .out = R"({"DEFAULT":{"g":"1","h":"1"},"s":{"g":"2","k":"1"}})" "\n"},
    {.name = "empty_default_unnamed", .before = empty_default,
     .args = {"--get", "--format=json", "f.ini"}, .out = R"({"s":{"a":"1"}})" "\n"},
    {.name = "empty_default_listed", .before = empty_default,
     .args = {"--get", "--format=json", "f.ini", "DEFAULT"}, .out = "{}\n"},
    {.name = "empty_file", .before = empty_file, .args = {"--get", "--format=json", "f.ini"},
     .out = "{}\n"},
    {.name = "listing_keeps_letter_case", .before = mixed_case,
     .args = {"--get", "--format=json", "f.ini", "s"}, .out = R"({"Mixed":"1"})" "\n"},
    {.name = "windows_line_endings", .before = windows,
     .args = {"--get", "--format=json", "f.ini"},
     .out = R"({"DEFAULT":{"g":"1"},"s":{"a":"2"}})" "\n"},
    {.name = "one_line_per_operation", .before = example,
     .args = {"--get", "--format=json", "f.ini", "s1", "--get", "f.ini", "s1", "a", "--get",
              "f.ini"},
     .out = R"({"a":"2"})" "\n\"2\"\n" R"({"DEFAULT":{"g":"1"},"s1":{"a":"2"},"s2":{}})" "\n"},
}), CaseName());

// Each awkward value is requested alone as well as inside the listings, so both ways must escape
// alike. Section and parameter names are escaped as values are: the name k\ey becomes "k\\ey". A
// bare name and an empty value both read as "".
INSTANTIATE_TEST_SUITE_P(Text, Json, ::testing::ValuesIn(std::vector<Case>{
    {.name = "awkward_everything", .before = awkward, .args = {"--get", "--format=json", "f.ini"},
     .out = "{\"s\":" + awkward_section + ",\"na\xc3\xafve \\\"q\\\"\":{\"k\\\\ey\":\"v\"}}\n"},
    {.name = "awkward_section", .before = awkward,
     .args = {"--get", "--format=json", "f.ini", "s"}, .out = awkward_section + "\n"},
    {.name = "quotes", .before = awkward, .args = {"--get", "--format=json", "f.ini", "s", "quotes"},
     .out = R"("say \"hi\" 'there'")" "\n"},
    {.name = "backslashes", .before = awkward,
     .args = {"--get", "--format=json", "f.ini", "s", "path"}, .out = R"("C:\\dir\\new")" "\n"},
    {.name = "tab", .before = awkward, .args = {"--get", "--format=json", "f.ini", "s", "tab"},
     .out = R"("a\tb")" "\n"},
    {.name = "line_break", .before = awkward,
     .args = {"--get", "--format=json", "f.ini", "s", "lines"}, .out = R"("first\nsecond")" "\n"},
    {.name = "control_character", .before = awkward,
     .args = {"--get", "--format=json", "f.ini", "s", "escape"}, .out = R"("\u001b[1m")" "\n"},
    {.name = "beyond_ascii", .before = awkward,
     .args = {"--get", "--format=json", "f.ini", "s", "text"},
     .out = "\"gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x99\x82\"\n"},
    {.name = "bare_name", .before = awkward,
     .args = {"--get", "--format=json", "f.ini", "s", "flag"}, .out = "\"\"\n"},
    {.name = "empty_value", .before = awkward,
     .args = {"--get", "--format=json", "f.ini", "s", "empty"}, .out = "\"\"\n"},
}), CaseName());

// Errors stay plain text on standard error with status 1, whatever the format. In the last case s1
// is printed, x fails, and the third --get adds nothing.
INSTANTIATE_TEST_SUITE_P(Failures, Json, ::testing::ValuesIn(std::vector<Case>{
    {.name = "missing_section", .before = example,
     .args = {"--get", "--format=json", "f.ini", "x"}, .status = 1,
     .err = "Section not found: x\n"},
    {.name = "missing_section_value", .before = example,
     .args = {"--get", "--format=json", "f.ini", "x", "a"}, .status = 1,
     .err = "Section not found: x\n"},
    {.name = "missing_param", .before = example,
     .args = {"--get", "--format=json", "f.ini", "s1", "x"}, .status = 1,
     .err = "Parameter not found: x\n"},
    {.name = "earlier_operations_stay_printed", .before = example,
     .args = {"--get", "--format=json", "f.ini", "s1", "--get", "f.ini", "x", "--get", "f.ini"},
     .status = 1, .out = R"({"a":"2"})" "\n", .err = "Section not found: x\n"},
}), CaseName());

// Reads JSON from standard input and writes what the "lines" format lists for the same request:
// one "[ section ] name = value" line per parameter, "[ section ]" for an empty section.
const std::string jq_to_lines = R"jq(
  to_entries[] | .key as $s
  | if (.value | length) == 0 then "[ \($s) ]"
    else .value | to_entries[]
      | "[ \($s) ] \(.key)" + (if .value == "" then "" else " = " + (.value | gsub("\n"; "\\n")) end)
    end)jq";
// Does in Python what the jq program does, but ends each line itself, where jq -r adds the line
// feed. A line break in a value becomes a backslash and an n, so "first\nsecond" stays on one
// line, and an empty value shows the name alone. Output is written as encoded bytes so that the
// locale cannot change text beyond ASCII.
const std::string python_to_lines =
    "import json, sys\n"
    "out = []\n"
    "for section, items in json.loads(sys.stdin.buffer.read()).items():\n"
    "    if not items:\n"
    "        out.append('[ %s ]' % section)\n"
    "    for name, value in items.items():\n"
    "        shown = ' = ' + value.replace('\\n', '\\\\n') if value else ''\n"
    "        out.append('[ %s ] %s%s' % (section, name, shown))\n"
    "sys.stdout.buffer.write(''.join(line + '\\n' for line in out).encode())\n";

TEST(JsonRoundTrip, ReadersRebuildTheLinesOutputExactly) {
  Files files = awkward;
  // The globals go first, ahead of any header, or they would belong to a section. [t] repeats g
  // and overrides h, so both formats must treat inherited values alike for the results to match.
  files["f.ini"] = "g = 1\nh = two words\n[empty]\n[t]\ng = 1\nh = other\n" + files["f.ini"];
  TempDir dir;
  write_files(dir.path(), files);
  const RunResult json = run_brevaki(dir.path(), {"--get", "--format=json", "f.ini"});
  const RunResult lines = run_brevaki(dir.path(), {"--get", "--format=lines", "f.ini"});
  ASSERT_EQ(json.status, 0) << json.err;
  ASSERT_EQ(lines.status, 0) << lines.err;
  // Makes sure the text to compare with really contains an empty section; otherwise both sides
  // could leave it out and still agree.
  ASSERT_NE(lines.out.find("[ empty ]\n"), std::string::npos);
  for (const auto& [reader, args] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"jq", {"-r", jq_to_lines}}, {"python3", {"-c", python_to_lines}}}) {
    SCOPED_TRACE(reader);
    const std::optional<std::string> program = find_reader(reader);
    if (!program) GTEST_SKIP() << reader << " is not installed";
    // The readers get the program's actual output here, not an expected text.
    const RunResult rebuilt = read_with(*program, args, json.out);
    EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
    EXPECT_EQ(rebuilt.out, lines.out);
  }
}

}  // namespace
}  // namespace brevaki::testing::json_test
