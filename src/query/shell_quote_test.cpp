/*
 * Tests shell_quote in two ways. The first compares its words with expected text; the second has
 * real shells assign the word to a variable and print it, using run_script in a temporary
 * directory.
 */
#include "query/shell_quote.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace brevaki::shell_quote_test {
namespace {

using brevaki::testing::TempDir;
using brevaki::testing::write_file;

TEST(ShellQuote, LeavesPlainWordsBareAndSingleQuotesTheRest) {
  struct Row {
    std::string value, word;
  };
  // A lone quote shows the full pattern: the opening quote, the four characters '\'' and the
  // closing quote. "-" is quoted merely because it is not a letter, digit or underscore.
  for (const Row& row : std::vector<Row>{{"a", "a"},
                                         {"Ab_09", "Ab_09"},
                                         {"", "''"},
                                         {"a b", "'a b'"},
                                         {"it's", "'it'\\''s'"},
                                         {"'", "''\\'''"},
                                         {"$x", "'$x'"},
                                         {"a\nb", "'a\nb'"},
                                         {"-", "'-'"},
                                         {"\xc3\xa9", "'\xc3\xa9'"}}) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(shell_quote(row.value), row.word);
  }
}

// Runs the script with the shell in `dir` and returns what it printed.
std::string run_script(const std::string& shell, const TempDir& dir, const std::string& script) {
  write_file(dir / "script.sh", script);
  // Changing into `dir` first makes any file that the script creates by a relative name land where
  // the caller looks for it.
  const std::string command =
      "cd " + shell_quote(dir.path().string()) + " && " + shell + " script.sh";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed");
  std::string out;
  char buffer[4096];
  // Appending by count keeps each byte as it came, and fread returns 0 once the shell has closed
  // its end.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0);
  return out;
}

std::string every_ascii_byte_but_nul() {
  std::string text;
  // Where char is signed, stepping past 127 gives a negative number and ends the loop, so the text
  // holds the bytes 1 to 127.
  for (char c = 1; c > 0; ++c) text += c;
  return text;
}

// The word must come back from a real shell byte for byte, without running anything.
TEST(ShellQuote, EveryValueSurvivesDashAndBash) {
  const std::vector<std::string> values = {
      "",
      "plain_09",
      "two  words",
      "it's",
      "''",
      "\"double\"",
      "$HOME ${HOME} $1 $$",
      "`touch pwned`",
      "$(touch pwned)",
      "a\nb\n",
      "\n",
      "back\\slash\\n\\",
      "\\'",
      "*",
      "/*",
      "?[a]",
      "~",
      "~/x",
      "a=b;c&d|e>f<g",
      "!1 !!",
      "-n",
      "#not a comment",
      "\t tab\r",
      "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xe4\xb8\xad",
      every_ascii_byte_but_nul(),
  };
  for (const std::string shell : {"/usr/bin/dash", "/bin/bash"}) {
    for (const std::string& value : values) {
      SCOPED_TRACE(shell + ": " + value);
      TempDir dir;
      // printf '%s' adds no line feed and the double quotes prevent splitting and globbing, so the
      // output is exactly the variable's content, trailing line feeds included.
      const std::string script = "a=" + shell_quote(value) + "\nprintf '%s' \"$a\"\n";
      EXPECT_EQ(run_script(shell, dir, script), value);
      // The values with "touch pwned" would create this file if the shell ran them. Each value has
      // its own directory, so a file found here comes from this value.
      EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
    }
  }
}

}  // namespace
}  // namespace brevaki::shell_quote_test
