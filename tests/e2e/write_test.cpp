// Write-back end to end: the text that reaches the file, when it is written at all, and how.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_brevaki.hpp"
#include "support/temp_dir.hpp"

namespace brevaki::testing::write_test {
namespace {

// Runs the program on small files and compares what it leaves behind. Expected texts and reports
// are held in tables of Case values, partly generated from Untouched layouts and partly written
// out, and two parameterised suites pass each case to check_case. The WriteFile tests build a
// temporary directory themselves, call run_brevaki and look at what a text comparison cannot show:
// inodes, times, permission bits, links and stray names. Where such a test compares file status,
// it has to take the first snapshot after all preparation and before the run.
const std::string bom = "\xEF\xBB\xBF";

// A file that an edit which changes nothing must give back byte for byte. Every run is verbose, so
// the report shows that the text as built matched the text as read, not only that the file stayed.
struct Untouched {
  // Two case names are made from this by adding a suffix, so a repeated name in the list would
  // yield duplicate case names.
  std::string name;
  // Must hold a section s in which k already has the value v, must end in a line feed and must
  // have no section called nosuch. Otherwise one of the two generated edits would be a real
  // change: "[s]\nk = v" without its final line feed counts as changed.
  std::string text;
  // Options that go in front of both generated command lines. An entry that leaves them out gets
  // an empty list, which adds nothing.
  std::vector<std::string> options;
};

// Crosses every layout with two edits that have nothing to do, setting k to the value it has and
// deleting a section that does not exist. The 21 layouts therefore give 42 cases.
std::vector<Case> unchanged_cases() {
  // Several entries mix line endings on purpose. In bare_name_crlf_in_lf_text only the line
  // "verbose" ends in "\r\n", and in lone_cr only the last line has a line feed, so a writer that
  // used one ending for the whole text would give back different bytes. The bare names and
  // indented lines do the same for text that has to be adapted for parsing and then restored.
  const std::vector<Untouched> files{
      {"plain", "[s]\nk = v\n"},
      {"globals", "g = 1\n\n[s]\nk = v\n"},
      {"own_default_header", "[DEFAULT]\ng = 1\n[s]\nk = v\n"},
      {"leading_blank_line", "\n[s]\nk = v\n"},
      {"comments", "# top\n; semi\n% pct\n[s]\n# inside\nk = v ; trailing\n\n\n"},
      {"crlf", "[s]\r\nk = v\r\n\r\n[t]\r\nx = 1\r\n"},
      {"crlf_globals", "g = 1\r\n[s]\r\nk = v\r\n"},
      {"bom", bom + "[s]\nk = v\n"},
      {"bom_crlf", bom + "g = 1\r\n[s]\r\nk = v\r\n"},
      {"lone_cr", "[s]\rk = v\rx = 1\n"},
      {"bare_names", "[s]\nverbose\nk = v\nlong = a\n  continued\nrem a remark\n"},
      {"bare_name_lone_cr", "[s]\rverbose\rk = v\n"},
      {"bare_name_crlf_in_lf_text", "[s]\nverbose\r\nk = v\n"},
      {"bare_names_nospace", "[s]\nverbose\nk=v\n", {"--ini-options=nospace"}},
      {"indented", "  [s]\n\tk = v\n    x = 1\n", {"--ini-options=ignoreindent"}},
      {"indented_crlf", "[s]\r\n  k = v\r\n  x = 1\r\n", {"--ini-options=ignoreindent"}},
      {"indented_lone_cr", "[s]\r  k = v\r  x = 1\n", {"--ini-options=ignoreindent"}},
      {"indented_header_lone_cr", "  [s]\r\tk = v\rx = 1\r\n", {"--ini-options=ignoreindent"}},
      {"indented_bare_names", "[s]\n  verbose\n  k = v\n", {"--ini-options=ignoreindent"}},
      {"sectionspace_layout", "[a]\nx = 1\n\n[s]\nk = v\n", {"--ini-options=sectionspace"}},
      {"colon_delimiter", "[s]\nk: v\nurl = http://x:80/\n"},
  };
  std::vector<Case> cases;
  for (const Untouched& file : files) {
    // This edit finds its parameter and assigns the same value, so the whole way from reading to
    // building the text is taken and still has to end in the text that was read.
    std::vector<std::string> set{"--verbose", "--set", "a.ini", "s", "k", "v"};
    // Inserting at the front keeps the operation and its operands together at the end. For
    // "indented" the result is --ini-options=ignoreindent --verbose --set a.ini s k v.
    set.insert(set.begin(), file.options.begin(), file.options.end());
    // The expected report quotes the operation and the file name but leaves plain words such as s,
    // k and v bare. It does not mention the layout options, so one text fits every entry.
    cases.push_back({.name = file.name + "_set_same_value", .before = {{"a.ini", file.text}},
                     .args = set, .err = "unchanged: '--set' 'a.ini' s k v\n"});
    // Here no parameter is matched at all. A section that is not there is reported as unchanged,
    // not as an error.
    std::vector<std::string> del{"--verbose", "--del", "a.ini", "nosuch"};
    del.insert(del.begin(), file.options.begin(), file.options.end());
    cases.push_back({.name = file.name + "_del_missing_section",
                     .before = {{"a.ini", file.text}}, .args = del,
                     .err = "unchanged: '--del' 'a.ini' nosuch\n"});
  }
  return cases;
}

class Unchanged : public ::testing::TestWithParam<Case> {};
TEST_P(Unchanged, ComesBackByteForByte) { check_case(GetParam()); }
// The generator runs when the tests are registered. The full test names begin with
// NoOpEdit/Unchanged, so a filter on that prefix selects just the edits that must change nothing.
INSTANTIATE_TEST_SUITE_P(NoOpEdit, Unchanged, ::testing::ValuesIn(unchanged_cases()), CaseName());

// Shared by the three tables Text, Output and FailedRun. Their prefixes become part of the test
// names, so names must be unique within one table but may recur in another.
class WriteBack : public ::testing::TestWithParam<Case> {};
TEST_P(WriteBack, Runs) { check_case(GetParam()); }

// Two spellings reach the global parameters but differ in what is written. For "[s]\nk = v\n",
// setting g in section "" gives "g = 1\n[s]\nk = v\n", while DEFAULT puts "[DEFAULT]\n" in front
// of that; "Default" instead makes a new section at the end. In the lone "\r" cases only the
// edited line changes its ending: "[s]\r  k = v\r  x = 1\n" with k set to w becomes "[s]\r  k =
// w\n  x = 1\n", followed by the added n.
INSTANTIATE_TEST_SUITE_P(Text, WriteBack, ::testing::ValuesIn(std::vector<Case>{
    // The DEFAULT header added for parsing.
    {.name = "global_set_leaves_no_default_header", .before = {{"a.ini", "a = 1\n"}},
     .args = {"--set", "a.ini", "", "b", "2"}, .after = Files{{"a.ini", "a = 1\nb = 2\n"}}},
    {.name = "global_set_into_sections_only_file", .before = {{"a.ini", "[s]\nk = v\n"}},
     .args = {"--set", "a.ini", "", "g", "1"}, .after = Files{{"a.ini", "g = 1\n[s]\nk = v\n"}}},
    {.name = "explicit_default_keeps_its_header", .before = {{"a.ini", "[s]\nk = v\n"}},
     .args = {"--set", "a.ini", "DEFAULT", "g", "1"},
     .after = Files{{"a.ini", "[DEFAULT]\ng = 1\n[s]\nk = v\n"}}},
    {.name = "default_header_behind_a_byte_order_mark_is_not_doubled",
     .before = {{"a.ini", bom + "[DEFAULT]\n[t]\nk = v\n"}},
     .args = {"--set", "a.ini", "DEFAULT", "n", "1"},
     .after = Files{{"a.ini", bom + "[DEFAULT]\nn = 1\n[t]\nk = v\n"}}},
    {.name = "new_file_has_no_default_header", .args = {"--set", "a.ini", "s", "k", "v"},
     .after = Files{{"a.ini", "[s]\nk = v\n"}}},
    {.name = "leading_blank_line_survives", .before = {{"a.ini", "\n[s]\nk = v\n"}},
     .args = {"--set", "a.ini", "s", "k", "w"}, .after = Files{{"a.ini", "\n[s]\nk = w\n"}}},
    {.name = "deleting_all_globals_removes_own_header",
     .before = {{"a.ini", "# globals\n[DEFAULT]\ng = 1\n[s]\nk = v\n"}},
     .args = {"--del", "a.ini", ""}, .after = Files{{"a.ini", "# globals\n[s]\nk = v\n"}}},
    {.name = "deleting_all_globals_keeps_default_header_text_in_a_value",
     .before = {{"a.ini", "[s]\nx = [DEFAULT]\n[DEFAULT]\ng = 1\n"}},
     .args = {"--del", "a.ini", ""}, .after = Files{{"a.ini", "[s]\nx = [DEFAULT]\n"}}},

    // Created sections.
    {.name = "created_section_after_one_blank_line", .before = {{"a.ini", "[s]\nk = v\n"}},
     .args = {"--set", "a.ini", "new", "x", "1"},
     .after = Files{{"a.ini", "[s]\nk = v\n\n[new]\nx = 1\n"}}},
    {.name = "recreated_section_is_not_glued", .before = {{"a.ini", "[s]\nk = v\n"}},
     .args = {"--set", "a.ini", "n", "x", "1", "--del", "a.ini", "n", "--set", "a.ini", "n", "y",
              "2"},
     .after = Files{{"a.ini", "[s]\nk = v\n\n[n]\ny = 2\n"}}},
    {.name = "section_spelled_default_is_written_as_typed", .before = {{"a.ini", "[s]\nk = v\n"}},
     .args = {"--set", "a.ini", "Default", "x", "1"},
     .after = Files{{"a.ini", "[s]\nk = v\n\n[Default]\nx = 1\n"}}},

    // "sectionspace".
    {.name = "sectionspace_spaces_sections", .before = {{"a.ini", "\n\n[a]\nx = 1\n[b]\ny = 2\n"}},
     .args = {"--ini-options=sectionspace", "--set", "a.ini", "b", "y", "3"},
     .after = Files{{"a.ini", "[a]\nx = 1\n\n[b]\ny = 3\n"}}},
    {.name = "sectionspace_squeezes_and_trims",
     .before = {{"a.ini", "[a]\nx = 1\n\n\n\n[b]\ny = 2"}},
     .args = {"--ini-options=sectionspace", "--set", "a.ini", "c", "z", "1"},
     .after = Files{{"a.ini", "[a]\nx = 1\n\n[b]\ny = 2\n\n[c]\nz = 1\n"}}},
    {.name = "sectionspace_crlf", .before = {{"a.ini", "[a]\r\nx = 1\r\n[b]\r\ny = 2\r\n\r\n"}},
     .args = {"--ini-options=sectionspace", "--set", "a.ini", "a", "x", "2"},
     .after = Files{{"a.ini", "[a]\r\nx = 2\r\n\r\n[b]\r\ny = 2\r\n"}}},
    {.name = "sectionspace_crlf_settled",
     .before = {{"a.ini", "[a]\r\nx = 2\r\n\r\n[b]\r\ny = 2\r\n"}},
     .args = {"--verbose", "--ini-options=sectionspace", "--set", "a.ini", "a", "x", "2"},
     .err = "unchanged: '--set' 'a.ini' a x 2\n"},

    // What the input side took away comes back; what it put in goes.
    {.name = "crlf_and_bom_restored", .before = {{"a.ini", bom + "[s]\r\nk = v\r\n"}},
     .args = {"--set", "a.ini", "s", "k", "w", "--set", "a.ini", "s", "n", "1"},
     .after = Files{{"a.ini", bom + "[s]\r\nk = w\r\nn = 1\r\n"}}},
    {.name = "crlf_created_section", .before = {{"a.ini", "[s]\r\nk = v\r\n"}},
     .args = {"--set", "a.ini", "t", "x", "1"},
     .after = Files{{"a.ini", "[s]\r\nk = v\r\n\r\n[t]\r\nx = 1\r\n"}}},
    {.name = "bare_names_kept_after_change", .before = {{"a.ini", "[s]\nverbose\nk = v\n"}},
     .args = {"--set", "a.ini", "s", "k", "w"}, .after = Files{{"a.ini", "[s]\nverbose\nk = w\n"}}},
    {.name = "indentation_kept_after_change",
     .before = {{"a.ini", "[s]\r\n  k = v\r\n  x = 1\r\n"}},
     .args = {"--ini-options=ignoreindent", "--set", "a.ini", "s", "k", "w", "--set", "a.ini",
              "s", "n", "1"},
     .after = Files{{"a.ini", "[s]\r\n  k = w\r\n  x = 1\r\n  n = 1\r\n"}}},
    // Each indentation goes back to its own line, also where lines end in a lone "\r", which stays
    // the ending of a line no edit touched: a run that changes nothing leaves the file alone.
    {.name = "indentation_kept_in_lone_cr_text", .before = {{"a.ini", "[s]\r  k = v\r  x = 1\n"}},
     .args = {"--ini-options=ignoreindent", "--set", "a.ini", "s", "k", "w", "--set", "a.ini",
              "s", "n", "1"},
     .after = Files{{"a.ini", "[s]\r  k = w\n  x = 1\n  n = 1\n"}}},
    {.name = "indentation_kept_in_lone_cr_text_unedited",
     .before = {{"a.ini", "[s]\r  k = v\r  x = 1\n"}},
     .args = {"--ini-options=ignoreindent", "--set", "a.ini", "s", "k", "v"},
     .after = Files{{"a.ini", "[s]\r  k = v\r  x = 1\n"}}},
    {.name = "indentation_kept_with_lone_cr_in_crlf_text",
     .before = {{"a.ini", "[s]\r\n  k = v\r  x = 1\r\n"}},
     .args = {"--ini-options=ignoreindent", "--del", "a.ini", "nosuch"},
     .after = Files{{"a.ini", "[s]\r\n  k = v\r  x = 1\r\n"}}},
    {.name = "missing_final_line_feed_is_a_change", .before = {{"a.ini", "[s]\nk = v"}},
     .args = {"--verbose", "--set", "a.ini", "s", "k", "v"},
     .err = "changed: '--set' 'a.ini' s k v\n", .after = Files{{"a.ini", "[s]\nk = v\n"}}},
    {.name = "lone_cr_at_end_gains_line_feed", .before = {{"a.ini", "[s]\rk = v\r"}},
     .args = {"--del", "a.ini", "nosuch"}, .after = Files{{"a.ini", "[s]\rk = v\r\n"}}},
}), CaseName());

// Without --output an unchanged text is only reported, but with --output it is delivered either
// way, to standard output for "-" or to the named file, and a.ini keeps its text. The verbose
// report covers only the last operation: after setting timeout and then motd it names motd, prints
// the empty section name as DEFAULT and shows the line break in the value as a quoted \n, though
// the file gets the continuation line " b". An empty value is left out of the report.
INSTANTIATE_TEST_SUITE_P(Output, WriteBack, ::testing::ValuesIn(std::vector<Case>{
    {.name = "verbose_changed", .before = {{"app.ini", "[server]\ntimeout = 10\n"}},
     .args = {"--verbose", "--set", "app.ini", "server", "timeout", "30"},
     .err = "changed: '--set' 'app.ini' server timeout 30\n",
     .after = Files{{"app.ini", "[server]\ntimeout = 30\n"}}},
    {.name = "verbose_reports_last_operation_with_newline_and_default",
     .before = {{"app.ini", "[server]\ntimeout = 10\n"}},
     .args = {"--verbose", "--set", "app.ini", "server", "timeout", "30", "--set", "app.ini", "",
              "motd", "a\nb"},
     .err = "changed: '--set' 'app.ini' DEFAULT motd 'a\\nb'\n",
     .after = Files{{"app.ini", "motd = a\n b\n[server]\ntimeout = 30\n"}}},
    {.name = "verbose_leaves_out_empty_value", .before = {{"app.ini", "[s]\nk =\n"}},
     .args = {"--verbose", "--set", "app.ini", "s", "k", ""},
     .err = "unchanged: '--set' 'app.ini' s k\n"},
    {.name = "output_dash_writes_even_unchanged", .before = {{"a.ini", "[s]\nk = v\n"}},
     .args = {"--output=-", "--set", "a.ini", "s", "k", "v"}, .out = "[s]\nk = v\n"},
    {.name = "output_dash_leaves_the_file", .before = {{"a.ini", "[s]\nk = v\n"}},
     .args = {"--output=-", "--set", "a.ini", "s", "k", "w"}, .out = "[s]\nk = w\n"},
    // The file named ends up holding the result, whether or not the config file needed a change.
    {.name = "output_other_missing_file_gets_an_unchanged_text",
     .before = {{"a.ini", "[s]\nk = v\n"}},
     .args = {"--output=b.ini", "--set", "a.ini", "s", "k", "v"},
     .after = Files{{"a.ini", "[s]\nk = v\n"}, {"b.ini", "[s]\nk = v\n"}}, .runs = Runs::twice},
    {.name = "output_other_stale_file_gets_an_unchanged_text",
     .before = {{"a.ini", "[s]\nk = v\n"}, {"b.ini", "old\n"}},
     .args = {"--output=b.ini", "--set", "a.ini", "s", "k", "v"},
     .after = Files{{"a.ini", "[s]\nk = v\n"}, {"b.ini", "[s]\nk = v\n"}}, .runs = Runs::twice},
    {.name = "output_other_file_in_place_is_created", .before = {{"a.ini", "[s]\nk = v\n"}},
     .args = {"--inplace", "--output=b.ini", "--set", "a.ini", "s", "k", "w"},
     .after = Files{{"a.ini", "[s]\nk = v\n"}, {"b.ini", "[s]\nk = w\n"}}},
    {.name = "output_other_existing_file_is_replaced",
     .before = {{"a.ini", "[s]\nk = v\n"}, {"b.ini", "old\n"}},
     .args = {"--output=b.ini", "--set", "a.ini", "s", "k", "w"},
     .after = Files{{"a.ini", "[s]\nk = v\n"}, {"b.ini", "[s]\nk = w\n"}}},
}), CaseName());

// A run that fails after it made the missing file removes it again, and only the file it made: an
// empty file that was there before stays.
INSTANTIATE_TEST_SUITE_P(FailedRun, WriteBack, ::testing::ValuesIn(std::vector<Case>{
    {.name = "missing_file_made_and_removed",
     .args = {"--set", "--list", "a.ini", "s", "k", "a,b"}, .status = 1,
     .err = "list items should not contain ',': 'a,b'\n"},
    {.name = "empty_file_that_was_there_stays", .before = {{"a.ini", ""}},
     .args = {"--set", "--list", "a.ini", "s", "k", "a,b"}, .status = 1,
     .err = "list items should not contain ',': 'a,b'\n"},
}), CaseName());

// The word struct is needed in the return type because the function stat hides the type of the
// same name.
struct stat status_of(const std::string& path) {
  // Zeroed so that a failed lookup still returns defined values; the test then goes on with a
  // failure already recorded.
  struct stat st {};
  // lstat describes a symbolic link itself and does not follow it. EXPECT is used because the
  // ASSERT macros return without a value and so cannot stand in a function that returns one.
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Lists the direct entries by name only, without following or opening them, so a dangling link
// counts as well. Comparing the whole list is how the tests notice a temporary file that was left
// behind.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives entries in no specified order; sorting makes the result comparable
  // with a literal list, which must be sorted too.
  std::sort(names.begin(), names.end());
  return names;
}

// The absolute path that a message names for a file in the directory.
std::string real(const TempDir& dir, const std::string& name) {
  // Only the directory is resolved, and the name is appended as given. Resolving the whole path
  // would throw for a file that does not exist, such as none/b.ini, and would follow a link in the
  // name itself.
  return (std::filesystem::canonical(dir.path()) / name).string();
}

TEST(WriteFile, UnchangedTextTouchesNothing) {
  // The value "--set" merely stands for the default way of writing; only "--inplace" is added to
  // the arguments.
  for (const std::string mode : {"--set", "--inplace"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    write_file(dir / "a.ini", "[s]\nk = v\n");
    // A time far in the past makes any write visible, because a write stamps the current time.
    // With a fresh file, a rewrite within the same second would leave the seconds equal.
    const timespec past{.tv_sec = 1'000'000'000, .tv_nsec = 0};
    // The first entry is the access time, the second the modification time.
    const timespec times[2] = {past, past};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.ini").c_str(), times, 0), 0);
    // Has to follow utimensat, which itself moves the change time.
    const struct stat before = status_of(dir / "a.ini");
    std::vector<std::string> args{"--set", "a.ini", "s", "k", "v"};
    if (mode == "--inplace") args.insert(args.begin(), mode);

    const RunResult result = run_brevaki(dir.path(), args);

    EXPECT_EQ(result.status, 0);
    const struct stat after = status_of(dir / "a.ini");
    // A replacement by rename would give the name another inode, even if the new file carried the
    // old modification time.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // The change time also moves when only the mode, the owner or the number of links is altered,
    // and no call can set it back.
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(read_file(dir / "a.ini"), "[s]\nk = v\n");
  }
}

TEST(WriteFile, ReplacementChangesTheInodeAndInPlaceKeepsIt) {
  for (const bool inplace : {false, true}) {
    SCOPED_TRACE(inplace ? "in place" : "replace");
    TempDir dir;
    write_file(dir / "a.ini", "[s]\nk = v\n");
    // 0604 is a mode that a newly created file would hardly get by itself: 0666 under the common
    // umask 022 gives 0644. Finding 0604 afterwards shows that the bits were carried over.
    ASSERT_EQ(::chmod((dir / "a.ini").c_str(), 0604), 0);
    // The second name also keeps the old inode in use after a replacement, so its number cannot be
    // given to the new file and the inode comparison below is reliable.
    ASSERT_EQ(::link((dir / "a.ini").c_str(), (dir / "hard.ini").c_str()), 0);
    const struct stat before = status_of(dir / "a.ini");
    std::vector<std::string> args{"--set", "a.ini", "s", "k", "w"};
    if (inplace) args.insert(args.begin(), "--inplace");

    EXPECT_EQ(run_brevaki(dir.path(), args).status, 0);

    const struct stat after = status_of(dir / "a.ini");
    EXPECT_EQ(read_file(dir / "a.ini"), "[s]\nk = w\n");
    // Checks both directions in one line: the inode must stay in place mode and must differ in
    // replace mode.
    EXPECT_EQ(after.st_ino == before.st_ino, inplace);
    // The mask drops the file type bits and keeps the permissions together with the set-id and
    // sticky bits.
    EXPECT_EQ(after.st_mode & 07777, 0604U);
    // The other link shares the inode, so only an in-place rewrite reaches it.
    EXPECT_EQ(read_file(dir / "hard.ini"), inplace ? "[s]\nk = w\n" : "[s]\nk = v\n");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.ini", "hard.ini"}));
  }
}

TEST(WriteFile, SymbolicLinkStaysAndItsTargetGetsTheText) {
  for (const bool inplace : {false, true}) {
    SCOPED_TRACE(inplace ? "in place" : "replace");
    TempDir dir;
    // The target lies in a directory of its own, so the link text real/a.ini has to be resolved
    // from where the link is, and the link's directory and the target's directory can be told
    // apart.
    std::filesystem::create_directory(dir / "real");
    write_file(dir / "real/a.ini", "[s]\nk = v\n");
    std::filesystem::create_symlink("real/a.ini", dir / "link.ini");
    std::vector<std::string> args{"--set", "link.ini", "s", "k", "w"};
    if (inplace) args.insert(args.begin(), "--inplace");

    EXPECT_EQ(run_brevaki(dir.path(), args).status, 0);

    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    // Compares the stored link text, so a link that was recreated with an absolute path would fail
    // here although it led to the same file.
    EXPECT_EQ(std::filesystem::read_symlink(dir / "link.ini"), "real/a.ini");
    EXPECT_EQ(read_file(dir / "real/a.ini"), "[s]\nk = w\n");
    // Looks in the target's directory, since that is where a replacement for the target needs its
    // new file.
    EXPECT_EQ(names_in(dir / "real"), std::vector<std::string>{"a.ini"});
  }
}

// A link to a missing file names where the file is to be made: a --set makes it there, and a run
// that fails after making it removes it again, leaving the link as it was.
TEST(WriteFile, SymbolicLinkToAMissingFileGetsItsTargetOnlyFromARunThatSucceeds) {
  TempDir dir;
  std::filesystem::create_symlink("a.ini", dir / "link.ini");

  // The directory none does not exist, so the run fails on its output although the edit of
  // link.ini is valid.
  const RunResult failed =
      run_brevaki(dir.path(), {"--output=none/b.ini", "--set", "link.ini", "s", "k", "v"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, real(dir, "none/b.ini") + ": No such file or directory\n");
  // The dangling link is still listed, and a.ini must not be: a target made during the failed run
  // would appear here as a second name.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"link.ini"});

  // The same edit without the bad output succeeds, which shows that the dangling link was not the
  // reason for the failure above.
  EXPECT_EQ(run_brevaki(dir.path(), {"--set", "link.ini", "s", "k", "v"}).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
  EXPECT_EQ(read_file(dir / "a.ini"), "[s]\nk = v\n");
}

// A missing --output file is made, whole before it has its name, with the permission bits that a
// file made by the shell's redirection would get.
TEST(WriteFile, NewOutputFileIsMadeAsARedirectionWouldMakeIt) {
  TempDir dir;
  write_file(dir / "a.ini", "[s]\nk = v\n");
  // The shell takes the first word after its command string as $0, here the program, and the rest
  // as "$@", so arguments pass through unsplit. The umask is set in that shell alone, leaving the
  // test process as it was, and exec hands the program's exit status straight back.
  const RunResult result = run_brevaki(
      dir.path(), {"--output=b.ini", "--set", "a.ini", "s", "k", "w"},
      {.prefix = {"sh", "-c", "umask 027; exec \"$0\" \"$@\""}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(read_files(dir.path()), (Files{{"a.ini", "[s]\nk = v\n"}, {"b.ini", "[s]\nk = w\n"}}));
  struct stat made {};
  ASSERT_EQ(::stat((dir / "b.ini").c_str(), &made), 0);
  // Redirection creates files with 0666 less the umask: 0666 without the bits of 027 is 0640.
  EXPECT_EQ(made.st_mode & 07777, 0640U);
}

TEST(WriteFile, FailedRenameLeavesNoTemporaryFile) {
  TempDir dir;
  write_file(dir / "a.ini", "[s]\nk = v\n");
  // An existing directory as the output target can never be replaced by a regular file, which
  // makes the run fail whatever the user's rights are, root included.
  std::filesystem::create_directory(dir / "sub");
  const RunResult result =
      run_brevaki(dir.path(), {"--verbose", "--output=sub", "--set", "a.ini", "s", "k", "w"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, real(dir, "sub") + ": Is a directory\n");  // and no --verbose line
  // Neither a temporary file nor a changed directory name may remain; sub must still be there.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.ini", "sub"}));
  EXPECT_EQ(read_file(dir / "a.ini"), "[s]\nk = v\n");
}

TEST(WriteFile, ReadOnlyDirectoryLeavesNoTemporaryFile) {
  // Permission bits do not stop root from creating files, so the expected failure would not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  TempDir dir;
  std::filesystem::create_directory(dir / "ro");
  write_file(dir / "ro/a.ini", "[s]\nk = v\n");
  // 0500 still allows listing and entering the directory, so a.ini can be read, but no entry can
  // be added or renamed in it.
  ASSERT_EQ(::chmod((dir / "ro").c_str(), 0500), 0);
  const RunResult result = run_brevaki(dir.path(), {"--set", "ro/a.ini", "s", "k", "w"});
  // Write permission comes back before any result is checked, so that a failed check cannot leave
  // a directory whose contents cannot be deleted.
  ASSERT_EQ(::chmod((dir / "ro").c_str(), 0700), 0);
  EXPECT_EQ(result.status, 1);
  // The message names the resolved path, gives the system's reason in brackets and points to
  // --inplace, which needs no new directory entry.
  EXPECT_EQ(result.err, real(dir, "ro/a.ini") +
                            ": cannot replace the file because no new file can be made in its "
                            "directory (Permission denied); --inplace edits the file itself\n");
  // Compares names and contents in one step: the original text has to be intact and no second file
  // may stand beside it.
  EXPECT_EQ(read_files(dir / "ro"), (Files{{"a.ini", "[s]\nk = v\n"}}));
}

}  // namespace
}  // namespace brevaki::testing::write_test
