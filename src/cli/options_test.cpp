/*
 * Gives whole command lines to a Brevaki object and checks what parse_options returns and what it
 * leaves in the object's fields. The words helper builds a command line, and operation builds the
 * expected or applied operations. The table tests construct a fresh Brevaki for each row that
 * parses, so no setting carries over from one row to the next. The environment test works on
 * process-wide variables instead, so it sets or unsets them before parsing and clears them before
 * its checks. Two tests go around parsing: one calls backup_control_named alone, the other hands
 * operations straight to set_operation.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "cli/brevaki.hpp"
#include "query/printers.hpp"
#include "support/options.hpp"

namespace brevaki::options_test {
namespace {

// The program name goes first, as in argv, so a row lists only what a user types after it:
// words({"--get", "-"}) gives {"brevaki", "--get", "-"}. Indexes into the result are therefore one
// higher than in the row.
std::vector<std::string> words(std::initializer_list<const char*> list) {
  std::vector<std::string> all{"brevaki"};
  all.insert(all.end(), list.begin(), list.end());
  return all;
}

// One command line and the operations it must split into, in command-line order. Options such as
// --verbose do not appear in the expected operations.
struct Grouped {
  const char* name;
  std::vector<std::string> args;
  std::vector<Operation> operations;
};

TEST(ParseOptions, GroupsWordsIntoOperations) {
  for (const Grouped& row : std::vector<Grouped>{
           {"option between words", words({"--set", "a.ini", "--verbose", "s", "k", "v"}),
            {operation({"--set", "a.ini", "s", "k", "v"})}},
           {"value option takes next word", words({"--get", "--format", "ini", "a.ini", "s"}),
            {operation({"--get", "a.ini", "s"})}},
           {"bare existing before operation", words({"--existing", "--set", "a.ini", "s"}),
            {operation({"--set", "a.ini", "s"})}},
           {"double dash hands everything on",
            words({"--set", "a.ini", "s", "k", "--", "--existing"}),
            {operation({"--set", "a.ini", "s", "k", "--existing"})}},
           {"double dash with operation word", words({"--set", "a.ini", "s", "--", "--get", "x"}),
            {operation({"--set", "a.ini", "s", "--get", "x"})}},
           {"several operations", words({"--set", "a.ini", "s", "k", "1", "--del", "a.ini", "t"}),
            {operation({"--set", "a.ini", "s", "k", "1"}), operation({"--del", "a.ini", "t"})}},
           {"empty section becomes DEFAULT", words({"--set", "a.ini", "", "k", "1"}),
            {operation({"--set", "a.ini", "DEFAULT", "k", "1"})}},
           {"extra words are not used", words({"--set", "a.ini", "s", "k", "v", "extra"}),
            {operation({"--set", "a.ini", "s", "k", "v"})}},
           {"dash is a plain word", words({"--get", "-"}), {operation({"--get", "-"})}},
           {"abbreviated value option does not claim next word",
            words({"--get", "a.ini", "--form=ini", "s"}), {operation({"--get", "a.ini", "s"})}},
       }) {
    SCOPED_TRACE(row.name);
    Brevaki brevaki(row.args);
    // Whole vectors are compared, so a missing, additional or reordered operation fails the row.
    EXPECT_EQ(brevaki.parse_options(), row.operations);
  }
}

// The fields describe one operation at a time, and after parsing that is the last one. Here --del
// has only a file and a section, so k and v from the earlier --set must be gone.
TEST(ParseOptions, LeavesTheLastOperationCurrent) {
  Brevaki brevaki(words({"--set", "a.ini", "s", "k", "v", "--del", "a.ini", "t"}));
  brevaki.parse_options();
  EXPECT_EQ(brevaki.mode, Mode::del);
  EXPECT_EQ(brevaki.section, "t");
  EXPECT_FALSE(brevaki.param);
  EXPECT_FALSE(brevaki.value);
  EXPECT_EQ(brevaki.output, "a.ini");
}

TEST(ParseOptions, AppliesOptions) {
  // The options follow the operation's words and still apply. --verb is accepted as a prefix of
  // --verbose, and --format comes twice so that the later value, lines, has to win over ini.
  Brevaki brevaki(words({"--set", "a.ini", "s", "--existing=section", "--inplace", "--list",
                         "--list-sep=", "--output=-", "--verb", "--ini-options=,sectionspace",
                         "--format=ini", "--format", "lines"}));
  brevaki.parse_options();
  EXPECT_EQ(brevaki.existing, Existing::section);
  EXPECT_TRUE(brevaki.inplace);
  // An ASSERT ends the test here when list is empty, because the next check dereferences it.
  ASSERT_TRUE(brevaki.list);
  // --list-sep= with nothing after the equals sign selects white space as the separator.
  EXPECT_EQ(brevaki.list->kind, ListSeparator::Kind::white_space);
  EXPECT_EQ(brevaki.output, "-");
  EXPECT_TRUE(brevaki.verbose);
  // The option's value starts with a comma. The empty item before it is passed over, and
  // sectionspace behind it still takes effect.
  EXPECT_TRUE(brevaki.ini_options.sectionspace);
  EXPECT_FALSE(brevaki.ini_options.nospace || brevaki.ini_options.space ||
               brevaki.ini_options.ignoreindent);
  EXPECT_EQ(brevaki.format, Format::lines);
  // The cast gives null for a printer of another kind, so this shows that the second --format
  // decided the printer object as well as the format field.
  EXPECT_NE(dynamic_cast<PrintLines*>(brevaki.printer.get()), nullptr);
}

TEST(ParseOptions, TakesTheWriteOptions) {
  // Expected state of the write options for one command line, whether they stand before or after
  // the operation.
  struct Row {
    std::vector<std::string> args;
    bool check;
    bool diff;
    // Empty means that no --backup was given, which is distinct from BackupControl::none, a
    // control that was chosen.
    std::optional<BackupControl> backup;
  };
  // The rows with a bare --backup expect existing, which holds when VERSION_CONTROL is unset, and
  // this test does not touch that variable. --back and --di show that these options can be
  // shortened too.
  for (const Row& row : std::vector<Row>{
           {words({"--set", "a.ini", "s"}), false, false, std::nullopt},
           {words({"--set", "a.ini", "s", "--check", "--diff"}), true, true, std::nullopt},
           {words({"--backup", "--set", "a.ini", "s"}), false, false, BackupControl::existing},
           {words({"--set", "a.ini", "s", "--backup=simple"}), false, false, BackupControl::simple},
           {words({"--back=numbered", "--di", "--set", "a.ini", "s"}), false, true,
            BackupControl::numbered},
           // A command line stays valid with --check added; nothing is backed up then.
           {words({"--check", "--backup", "--set", "a.ini", "s"}), true, false,
            BackupControl::existing},
       }) {
    SCOPED_TRACE(row.args.back());
    Brevaki brevaki(row.args);
    brevaki.parse_options();
    EXPECT_EQ(brevaki.check, row.check);
    EXPECT_EQ(brevaki.diff, row.diff);
    EXPECT_EQ(brevaki.backup, row.backup);
  }
}

// The control words, their synonyms and their unambiguous prefixes, as cp takes them.
TEST(BackupControlNamed, TakesGnuWords) {
  struct Row {
    std::string_view word;
    // Empty where the word is refused: "simplex" runs past a known word and "Simple" differs in
    // case.
    std::optional<BackupControl> control;
  };
  for (const Row& row : std::vector<Row>{
           {"none", BackupControl::none},         {"off", BackupControl::none},
           {"simple", BackupControl::simple},     {"never", BackupControl::simple},
           {"existing", BackupControl::existing}, {"nil", BackupControl::existing},
           {"numbered", BackupControl::numbered}, {"t", BackupControl::numbered},
           {"nu", BackupControl::numbered},       {"ni", BackupControl::existing},
           {"s", BackupControl::simple},          {"o", BackupControl::none},
           {"n", std::nullopt},  // none, never, nil and numbered differ
           {"ne", BackupControl::simple},         {"simplex", std::nullopt},
           {"", std::nullopt},                    {"Simple", std::nullopt},
       }) {
    SCOPED_TRACE(row.word);
    // A prefix counts when it settles on one control. "ne" can only begin never, which means
    // simple, while "ni" can only begin nil, which means existing.
    EXPECT_EQ(backup_control_named(row.word), row.control);
  }
}

// A bare --backup takes its control from VERSION_CONTROL, an explicit one does not; a simple
// backup's suffix comes from SIMPLE_BACKUP_SUFFIX unless that would put it elsewhere.
TEST(ParseOptions, TakesTheBackupEnvironmentAsCpDoes) {
  // The environment and option for one run, with the control and suffix they must lead to.
  struct Row {
    const char* version_control;  // unset where null
    const char* suffix;           // unset where null
    const char* option;
    BackupControl control;
    std::string simple_suffix;
  };
  for (const Row& row : std::vector<Row>{
           {nullptr, nullptr, "--backup", BackupControl::existing, "~"},
           {"", "", "--backup", BackupControl::existing, "~"},
           {"t", ".bak", "--backup", BackupControl::numbered, ".bak"},
           {"never", nullptr, "--backup", BackupControl::simple, "~"},
           {"off", nullptr, "--backup", BackupControl::none, "~"},
           {"numbered", "x/y", "--backup=simple", BackupControl::simple, "~"},
       }) {
    // The conditional keeps a null pointer out of the string concatenation; "-" marks an unset
    // variable in the trace.
    SCOPED_TRACE(std::string(row.option) + " " + (row.version_control ? row.version_control : "-"));
    // The unset branch matters as much as the set one: a value inherited from the calling shell
    // would otherwise decide the rows that expect the default.
    if (row.version_control) {
      ::setenv("VERSION_CONTROL", row.version_control, 1);
    } else {
      ::unsetenv("VERSION_CONTROL");
    }
    if (row.suffix) {
      ::setenv("SIMPLE_BACKUP_SUFFIX", row.suffix, 1);
    } else {
      ::unsetenv("SIMPLE_BACKUP_SUFFIX");
    }
    // Built only after both variables are in place, so the row's environment holds through
    // construction and parsing.
    Brevaki brevaki(words({row.option, "--set", "a.ini", "s"}));
    brevaki.parse_options();
    ::unsetenv("VERSION_CONTROL");
    ::unsetenv("SIMPLE_BACKUP_SUFFIX");
    // An empty optional compares unequal to any control, so this also fails if --backup was not
    // recorded.
    EXPECT_EQ(brevaki.backup, row.control);
    // The suffix is taken even where the control is numbered, as in the ".bak" row. "x/y" contains
    // a slash and gives way to "~".
    EXPECT_EQ(brevaki.simple_backup_suffix, row.simple_suffix);
  }
}

// Only --get and an --output without a value are given, so each field checked here shows its
// default or fallback.
TEST(ParseOptions, DefaultsWhenAbsent) {
  Brevaki brevaki(words({"--get", "a.ini", "--output="}));
  brevaki.parse_options();
  EXPECT_FALSE(brevaki.existing);
  EXPECT_FALSE(brevaki.list);
  EXPECT_EQ(brevaki.format, Format::plain);
  EXPECT_FALSE(brevaki.ini_options.nospace || brevaki.ini_options.space ||
               brevaki.ini_options.sectionspace || brevaki.ini_options.ignoreindent ||
               brevaki.ini_options.uncomment);
  EXPECT_EQ(brevaki.output, "a.ini");  // an empty --output means the file itself
  EXPECT_EQ(brevaki.section_explicit_default, false);
}

// A typed DEFAULT and an empty section both end up as the section DEFAULT, so this flag is what
// still tells them apart. With several operations the last one decides: s followed by DEFAULT
// gives true.
TEST(ParseOptions, DecidesHowTheDefaultSectionWasNamed) {
  struct Row {
    std::vector<std::string> args;
    bool explicit_default;
  };
  for (const Row& row : std::vector<Row>{
           {words({"--set", "a.ini", "DEFAULT", "k", "v"}), true},
           {words({"--set", "a.ini", "", "k", "v"}), false},
           {words({"--set", "a.ini", "s", "k", "v", "--set", "a.ini", "DEFAULT", "j"}), true},
           {words({"--set", "a.ini", "s", "k", "v"}), false},
       }) {
    Brevaki brevaki(row.args);
    brevaki.parse_options();
    // Index 3 is the first operation's section word, after the program name, --set and the file.
    EXPECT_EQ(brevaki.section_explicit_default, row.explicit_default) << row.args[3];
  }
}

TEST(ParseOptions, ChoosesThePrinter) {
  struct Row {
    std::vector<std::string> args;
    // A reference, because type_info objects cannot be copied; those that typeid yields last until
    // the program ends.
    const std::type_info& printer;
  };
  // nospace changes the printer only together with the ini format: with sh, or with no format, the
  // usual printer for that format stays.
  for (const Row& row : std::vector<Row>{
           {words({"--get", "a.ini"}), typeid(Print)},
           {words({"--get", "a.ini", "--format=ini"}), typeid(PrintIni)},
           {words({"--get", "a.ini", "--format=ini", "--ini-options=sectionspace,nospace"}),
            typeid(PrintIniNoSpace)},
           {words({"--get", "a.ini", "--format=sh", "--ini-options=nospace"}), typeid(PrintSh)},
           {words({"--get", "a.ini", "--format=lines"}), typeid(PrintLines)},
           {words({"--get", "a.ini", "--ini-options=nospace"}), typeid(Print)},
       }) {
    Brevaki brevaki(row.args);
    brevaki.parse_options();
    // Applied to this reference, typeid gives the type of the object itself. The match is exact,
    // so a class derived from the expected printer would not pass, as it would with dynamic_cast.
    const Print& printer = *brevaki.printer;
    EXPECT_EQ(typeid(printer), row.printer) << row.args.back();
  }
}

// A k left over from --set would be harmful here: command_del removes the whole section only when
// param is empty, and would otherwise delete a single parameter.
TEST(SetOperation, ClearsFieldsTheOperationLacks) {
  Brevaki brevaki(words({}));
  brevaki.set_operation(operation({"--set", "a.ini", "s", "k", "v"}));
  brevaki.set_operation(operation({"--del", "b.ini", "t"}));
  EXPECT_EQ(brevaki.mode, Mode::del);
  EXPECT_EQ(brevaki.config_file, "b.ini");
  EXPECT_EQ(brevaki.section, "t");
  EXPECT_FALSE(brevaki.param);
  EXPECT_FALSE(brevaki.value);
}

}  // namespace
}  // namespace brevaki::options_test
