/*
 * Loads small texts through RunState and checks the document, the facts left in `loaded`, and the
 * failures. The fixture writes a text to a temporary file and puts it on descriptor 0, where
 * parse_file reads it to the end and closes it. Options have to be set on the run before a load,
 * and the facts have to be read before the next one replaces them. The later tests compare the
 * usual load with one forced through both parses, then read from a pipe and from a directory.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "state/run_state.hpp"
#include "state/process.hpp"
#include "ini/failures.hpp"
#include "ini/line_source.hpp"
#include "support/fatal_report.hpp"
#include "support/temp_dir.hpp"
#include "support/options.hpp"

namespace brevaki::loader_test {
namespace {

using Options = std::vector<std::string>;

// Loads texts through standard input, the one load path that needs no locked file; standard input
// is put back after every test because a load closes it.
class Loading : public ::testing::Test {
 protected:
  // In a mode other than get, parse_streamed steps aside, so the loads here take the whole text
  // through read_file and load_text.
  Loading() {
    brevaki.mode = Mode::set;
  }

  // The duplicate is a descriptor of its own, so it stays open when a load closes descriptor 0.
  void SetUp() override { _saved_stdin = ::dup(STDIN_FILENO); }
  // dup2 first closes whatever the test left on descriptor 0. Closing the duplicate afterwards
  // keeps descriptors from piling up over the tests.
  void TearDown() override {
    ::dup2(_saved_stdin, STDIN_FILENO);
    ::close(_saved_stdin);
  }

  // ASSERT_GE can stand only in a function that returns void, so the check on the opened file is
  // made here and not in load, which returns a document.
  void feed(const std::string& text) {
    const std::string path = _dir / "input.ini";
    brevaki::testing::write_file(path, text);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // After a load has closed standard input, the file itself gets descriptor 0.
    if (fd != STDIN_FILENO) {
      ::dup2(fd, STDIN_FILENO);
      ::close(fd);
    }
  }

  IniDocument load(const std::string& text, NameCase name_case = NameCase::fold) {
    feed(text);
    return brevaki.parse_file("-", name_case);
  }

  RunState brevaki;

 private:
  brevaki::testing::TempDir _dir;
  int _saved_stdin = -1;
};

// The message a document gives for the text, which the loader must hand on unchanged.
std::string parse_error_of(const std::string& text) {
  // The document reads straight from the buffer, with no filter and no header in front, so the
  // message is the one for the text alone.
  TextBuffer buffer(std::make_shared<const std::string>(text));
  try {
    IniDocument().load(buffer);
  } catch (const ParseError& failure) {
    return failure.what();
  }
  return "(no parse error)";
}

TEST_F(Loading, PutsTheDefaultHeaderInFrontWhereTheTextLacksAUsableOne) {
  struct Row {
    const char* name;
    std::string text;
    Options options;
    bool added;
    std::string serialized;
  };
  // Texts without the characters "[DEFAULT]" are parsed once behind the added header. The others
  // are first parsed alone, and that parse is kept if it finds global parameters or the text has a
  // "[DEFAULT]" in the first column. The indented "[DEFAULT]" has neither, so it gets a second
  // header in front. The row with a byte-order mark serialises without it, because the filter
  // takes it out.
  for (const Row& row : std::vector<Row>{
           {"empty text", "", {}, true, "[DEFAULT]\n"},
           {"sections only", "[s]\nk = v\n", {}, true, "[DEFAULT]\n[s]\nk = v\n"},
           {"comments only", "# c\n\n", {}, true, "[DEFAULT]\n# c\n\n"},
           {"leading globals", "g = 1\n[s]\n", {}, true, "[DEFAULT]\ng = 1\n[s]\n"},
           {"leading bare name", "flag\n[s]\n", {}, true,
            "[DEFAULT]\nflag\n[s]\n"},
           {"explicit DEFAULT with a parameter", "[s]\n[DEFAULT]\ng = 1\n", {}, false,
            "[s]\n[DEFAULT]\ng = 1\n"},
           {"empty DEFAULT header", "[DEFAULT]\n[s]\n", {}, false, "[DEFAULT]\n[s]\n"},
           {"DEFAULT header with comment", "[DEFAULT] ; globals\n", {}, false,
            "[DEFAULT] ; globals\n"},
           {"DEFAULT header further down", "[s]\r\n[DEFAULT]\r\n", {}, false,
            "[s]\r\n[DEFAULT]\r\n"},
           {"byte-order mark before empty DEFAULT", "\xEF\xBB\xBF[DEFAULT]\n[s]\n", {}, false,
            "[DEFAULT]\n[s]\n"},
           {"lower-case default is a section", "[default]\n", {}, true, "[DEFAULT]\n[default]\n"},
           {"indented empty DEFAULT", "  [DEFAULT]\n", {"ignoreindent"}, true,
            "[DEFAULT]\n  [DEFAULT]\n"},
       }) {
    SCOPED_TRACE(row.name);
    brevaki.ini_options = ini_options_named(row.options);
    const IniDocument document = load(row.text);
    EXPECT_EQ(brevaki.loaded.header_in_front, row.added);
    EXPECT_EQ(document.serialize(), row.serialized);
    // load_text moves the text out of the run, which must not hold on to it after the load.
    EXPECT_EQ(brevaki.data, nullptr);
  }
}

// The added "[DEFAULT]" line makes "g" a default item, and section_names leaves that section out.
TEST_F(Loading, KeepsGlobalParametersInTheDefaultSection) {
  const IniDocument document = load("g = 1\n[s]\nk = v\n");
  EXPECT_EQ(document.default_items(), (Items{{"g", "1"}}));
  EXPECT_EQ(document.section_names(), (std::vector<std::string>{"s"}));
}

TEST_F(Loading, ClearsTheAddedHeaderFactOnEveryLoad) {
  std::ignore = load("[s]\n");
  EXPECT_TRUE(brevaki.loaded.header_in_front);
  std::ignore = load("g = 1\n[s]\n");
  EXPECT_TRUE(brevaki.loaded.header_in_front);
  // This text brings its own header, so the load never sets the fact; it reads false only because
  // load_text resets `loaded` before it parses.
  std::ignore = load("[DEFAULT]\n");
  EXPECT_FALSE(brevaki.loaded.header_in_front);
}

TEST_F(Loading, FindsADefaultHeaderOnlyInTheFirstColumn) {
  struct Row {
    std::string data;
    bool found;
  };
  // Only the start of the text, the place right behind a byte-order mark, or a place after "\n"
  // counts as the first column. In "[s]\r[DEFAULT]\r" the character before the header is "\r", so
  // it is not found. What follows the closing bracket does not matter, which is why "[DEFAULT]x"
  // is.
  for (const Row& row : std::vector<Row>{
           {"[DEFAULT]", true},
           {"[DEFAULT] ; globals\n", true},
           {"[s]\nk = v\n[DEFAULT]x\n", true},
           {"[s]\r\n[DEFAULT]\r\n", true},
           {"  [DEFAULT]\n", false},
           {"\xEF\xBB\xBF[DEFAULT]\n", true},
           {"[s]\r[DEFAULT]\r", false},
           {"[default]\n", false},
           {"[DEFAULT", false},
           {"", false},
       }) {
    SCOPED_TRACE(row.data);
    EXPECT_EQ(RunState::has_default_section(row.data), row.found);
  }
}

// An empty first line, whatever ends it, is the text's own: the header put in front of it goes
// again without taking it along.
TEST_F(Loading, KeepsAnEmptyFirstLineBelowTheHeaderPutInFront) {
  for (const std::string text : {"\n[s]\n", "\r\n[s]\r\n", "\r[s]\r", " \n[s]\n", "[s]\n", ""}) {
    SCOPED_TRACE(text);
    IniDocument document = load(text);
    EXPECT_TRUE(brevaki.loaded.header_in_front);
    // With the added header dropped, the bytes must be those fed in: for "\r\n[s]\r\n", the
    // leading "\r\n" has to remain.
    document.finish_layout({.added_header_kept = false});
    EXPECT_EQ(document.serialize(), text);
  }
}

// Each load's facts are its own text's: a merge input's bare names are no convention of the file.
TEST_F(Loading, TakesTheFactsOfTheLastLoad) {
  brevaki.ini_options = ini_options_named({"ignoreindent"});
  std::ignore = load("\xEF\xBB\xBF[s]\r\n  k = v\r\nflag\r\n");
  EXPECT_TRUE(brevaki.loaded.byte_order_mark);
  EXPECT_TRUE(brevaki.loaded.windows_line_endings);
  EXPECT_TRUE(brevaki.loaded.bare_names);

  brevaki.ini_options = ini_options_named({});
  // This text has no mark, ends its first line in "\n" alone and holds no bare name, so a fact
  // left over from the load before would show.
  std::ignore = load("[t]\nk = v\n");
  EXPECT_FALSE(brevaki.loaded.byte_order_mark);
  EXPECT_FALSE(brevaki.loaded.windows_line_endings);
  EXPECT_FALSE(brevaki.loaded.bare_names);
}

// The options act in two places: under "nospace" the filter tightens the line that is read, and
// the document writes the new one tight as well. Without options, "k=v" stays as read while the
// new parameter gets spaces.
TEST_F(Loading, BuildsTheDocumentFromTheOptions) {
  brevaki.ini_options = ini_options_named({"nospace"});
  IniDocument tight = load("[s]\nk = v\n");
  tight.set_value("s", "n", "1");
  EXPECT_EQ(tight.serialize(), "[DEFAULT]\n[s]\nk=v\nn=1\n");

  brevaki.ini_options = ini_options_named({});
  IniDocument spaced = load("[s]\nk=v\n");
  spaced.set_value("s", "n", "1");
  EXPECT_EQ(spaced.serialize(), "[DEFAULT]\n[s]\nk=v\nn = 1\n");

  // With folding, "Name" is found as "name"; with the case preserved it is listed as written.
  const IniDocument folded = load("[s]\nName = 1\n", NameCase::fold);
  EXPECT_EQ(folded.get_value("s", "name"), "1");
  const IniDocument kept = load("[s]\nName = 1\n", NameCase::preserve);
  EXPECT_EQ(kept.section_items("s"), (Items{{"Name", "1"}}));
}

TEST_F(Loading, ReadsStandardInputOnce) {
  std::ignore = load("[s]\n");
  // The first load closes descriptor 0 after reading, so the second stops in open_file before it
  // reads anything.
  EXPECT_TRUE(file_is_closed(STDIN_FILENO));
  EXPECT_EQ(brevaki::testing::fatal_report(
                [&] { std::ignore = brevaki.parse_file("-", NameCase::fold); }),
            "status 1: stdin is closed");
}

TEST_F(Loading, RefusesAClosedStandardInput) {
  ::close(STDIN_FILENO);
  EXPECT_EQ(brevaki::testing::fatal_report(
                [&] { std::ignore = brevaki.parse_file("-", NameCase::fold); }),
            "status 1: stdin is closed");
}

TEST_F(Loading, RefusesTextThatIsNotUtf8) {
  feed("[s]\nk = \xFF\n");
  // The offset counts from zero: "[s]\n" takes bytes 0 to 3 and "k = " bytes 4 to 7, which puts
  // the bad byte at 8. The message says "standard input" where the caller passed "-".
  EXPECT_EQ(brevaki::testing::fatal_report(
                [&] { std::ignore = brevaki.parse_file("-", NameCase::fold); }),
            "status 1: standard input: not valid UTF-8 at byte 8");
}

// Either parse's failure goes to the caller, who names the input in front of it.
TEST_F(Loading, HandsOnAFirstParseFailureAsTheDocumentWordsIt) {
  // The text lacks "[DEFAULT]", so it is first parsed behind the added header. That failure is
  // dropped and the text parsed again alone, and the failure of this second attempt is what
  // reaches the caller.
  const std::string text = "[s]\n[]\n";
  try {
    std::ignore = load(text);
    ADD_FAILURE() << "loaded";
  } catch (const ParseError& failure) {
    EXPECT_EQ(failure.what(), parse_error_of(text));
  }
}

TEST_F(Loading, HandsOnAFailureOfTheParseBehindTheHeader) {
  // Parsed alone, the text fails at "g = 1" for want of a header, which only leads to the parse
  // behind "[DEFAULT]". That one fails at "[]", and load_text does not catch it.
  EXPECT_THROW(std::ignore = load("g = 1\n[]\n"), ParseError);
}

// What a load ends in: the document and the facts it leaves, or a failure handed on to the caller
// (who names the file).
struct Outcome {
  enum class End { loaded, failed };
  End end = End::loaded;
  std::string text;  // the serialised document, or the failure's message
  // Facts are filled in only for a load that succeeds; a failed one leaves these fields at their
  // defaults.
  bool added = false;
  bool bom = false;
  bool windows_eol = false;
  bool has_bare_names = false;
  std::vector<std::string> section_names;
  Items default_items;

  // The defaulted comparison covers each member, so a field added to Outcome is compared without
  // further work.
  bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Outcome. It prints just the end, the added header and the text: two outcomes that differ in
// another field look alike in the report.
void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << static_cast<int>(outcome.end) << " added=" << outcome.added << " " << outcome.text;
}

// The facts come from the run and not from the document, so the run must not have loaded anything
// else since.
Outcome loaded(const IniDocument& document, const RunState& brevaki) {
  return {.end = Outcome::End::loaded,
          .text = document.serialize(),
          .added = brevaki.loaded.header_in_front,
          .bom = brevaki.loaded.byte_order_mark,
          .windows_eol = brevaki.loaded.windows_line_endings,
          .has_bare_names = brevaki.loaded.bare_names,
          .section_names = document.section_names(),
          .default_items = document.default_items()};
}

// The load in its two steps: a first parse, and a second one behind "[DEFAULT]" after a missing
// header, or when the text has no global parameters and no line that begins with "[DEFAULT]".
Outcome two_step_load(const std::string& text, const Options& options) {
  // A run of its own keeps the fixture's facts and options out of the expected outcome. The text
  // goes straight into `data`, which load_text takes over, so standard input is not touched.
  RunState brevaki;
  brevaki.mode = Mode::set;
  brevaki.ini_options = ini_options_named(options);
  brevaki.data = std::make_shared<const std::string>(text);
  try {
    const IniDocument document = brevaki.load_text(NameCase::fold, RunState::Parses::two_steps);
    return loaded(document, brevaki);
  } catch (const ParseError& failure) {
    return {.end = Outcome::End::failed, .text = failure.what()};
  }
}

// Most texts are parsed once, behind the added header, where that is sure to end as the two steps
// would; every text must end the same either way.
TEST_F(Loading, EndsAsTheTwoStepLoadWould) {
  struct Row {
    const char* name;
    std::string text;
    Options options;
  };
  // Rows that hold "[DEFAULT]" anywhere, even in a value as in "k = [DEFAULT]", take the two steps
  // in the usual load too. "[ DEFAULT ]" and "[default]" lack those exact characters and are
  // parsed once. With two byte-order marks the filter strips one, and the other stays in the first
  // line for both loads.
  for (const Row& row : std::vector<Row>{
           {"empty", "", {}},
           {"sections only", "[s]\nk = v\n\n[t]\n", {}},
           {"comments and blank lines only", "# c\n\n; d\n", {}},
           {"blank line first", "\n[s]\n", {}},
           {"leading globals", "g = 1\n[s]\nk = v\n", {}},
           {"leading bare name", "flag\n[s]\n", {}},
           {"indented first parameter", "  g = 1\n[s]\n", {}},
           {"bad header after a header", "[s]\n[]\n", {}},
           {"bad header first", "[]\n[s]\n", {}},
           {"nameless parameter first", " = v\n[s]\n", {}},
           {"bad line after globals", "g = 1\n[s] x\n", {}},
           {"bad line after a comment", "# c\n[s\n", {}},
           {"windows endings", "[s]\r\nk = v\r\n", {}},
           {"lone carriage returns", "[s]\rk = v\r\r[t]\r", {}},
           {"byte-order mark", "\xEF\xBB\xBF[s]\nk = v\n", {}},
           {"two byte-order marks, bad", "\xEF\xBB\xBF\xEF\xBB\xBF[]\n", {}},
           {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF[s]\n", {}},
           {"byte-order mark later", "[s]\n\xEF\xBB\xBF[]\n", {}},
           {"indented mark, bad", "  \xEF\xBB\xBF[]\n[s]\n", {"ignoreindent"}},
           {"indented mark", "\t\xEF\xBB\xBFk = v\n[s]\n", {"ignoreindent"}},
           {"indented lines", "  [s]\n  k = v\n    more\n", {"ignoreindent"}},
           {"tight delimiters", "[s]\nk = v\nflag\n", {"nospace"}},
           {"spaced delimiters", "g=1\n[s]\nk=v\n", {"space"}},
           {"DEFAULT with parameters", "[DEFAULT]\ng = 1\n[s]\n", {}},
           {"empty DEFAULT", "[DEFAULT]\n[s]\n", {}},
           {"DEFAULT further down", "[s]\r\n[DEFAULT] ; c\r\n", {}},
           {"DEFAULT after a lone carriage return", "[s]\r[DEFAULT]\r", {}},
           {"indented DEFAULT", "  [DEFAULT]\ng = 1\n", {}},
           {"DEFAULT in a value", "[s]\nk = [DEFAULT]\n", {}},
           {"mark before DEFAULT", "\xEF\xBB\xBF[DEFAULT]\n[s]\n", {}},
           {"spaced DEFAULT is a section", "[ DEFAULT ]\nk = v\n", {}},
           {"lower-case default is a section", "[default]\nk = v\n", {}},
       }) {
    SCOPED_TRACE(row.name);
    const Outcome expected = two_step_load(row.text, row.options);
    brevaki.ini_options = ini_options_named(row.options);
    brevaki.loaded.bare_names = false;
    switch (expected.end) {
      case Outcome::End::loaded: {
        const IniDocument document = load(row.text);
        EXPECT_EQ(loaded(document, brevaki), expected);
        break;
      }
      // For a failed load the message is all there is to compare.
      case Outcome::End::failed:
        try {
          std::ignore = load(row.text);
          ADD_FAILURE() << "loaded";
        } catch (const ParseError& failure) {
          EXPECT_EQ(failure.what(), expected.text);
        }
        break;
    }
  }
}

// A pipe has no size to read up to: the text grows in steps until the writer closes it.
TEST_F(Loading, ReadsAPipeWhole) {
  std::string text = "[s]\n";
  // The lines come to 288,894 bytes, well over the 64 KiB a Linux pipe holds by default. Written
  // from this thread, they would block before the load could start reading.
  for (int i = 0; i < 20000; ++i) text += "k" + std::to_string(i) + " = value\n";
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // One write may take only part of the text, so `done` moves on by what was accepted. The reader
  // sees the end only once the write end is closed, which is why the thread closes it as its last
  // step.
  std::thread writer([&text, fd = ends[1]] {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  ::dup2(ends[0], STDIN_FILENO);
  // Descriptor 0 is now the read end the load uses, so the first one is not needed any more.
  if (ends[0] != STDIN_FILENO) ::close(ends[0]);
  const IniDocument document = brevaki.parse_file("-", NameCase::fold);
  // Destroying a std::thread that was not joined ends the program, and the writer uses `text` by
  // reference, so it has to finish before either goes out of scope.
  writer.join();
  EXPECT_EQ(document.serialize(), "[DEFAULT]\n" + text);
}

TEST_F(Loading, ThrowsReadErrors) {
  // A directory can be opened for reading, but read on it fails with EISDIR, which gives a read
  // error without a broken device.
  const int directory = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  ::dup2(directory, STDIN_FILENO);
  if (directory != STDIN_FILENO) ::close(directory);
  try {
    std::ignore = brevaki.parse_file("-", NameCase::fold);
    FAIL() << "no read error";
  } catch (const std::system_error& failure) {
    // The std::system_error arrives with its code intact: the reader closes standard input and
    // throws the same error on, rather than turning it into a Fatal.
    EXPECT_EQ(failure.code(), std::errc::is_a_directory);
  }
}

}  // namespace
}  // namespace brevaki::loader_test
