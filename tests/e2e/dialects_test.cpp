// Files as the programs that read them write them: git and Samba indent every parameter, and a
// line continues a value only when it is indented deeper than the parameter's own line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_brevaki.hpp"

namespace brevaki::testing::dialects_test {
namespace {

// As git writes its config files.
const std::string git_config =
    "[core]\n\trepositoryformatversion = 0\n\tfilemode = true\n\tbare = false\n"
    "[remote \"origin\"]\n\turl = https://example.org/r.git\n"
    "\tfetch = +refs/heads/*:refs/remotes/origin/*\n";

// As Debian's smb.conf stands: three spaces of indentation, comments in the first column.
const std::string samba =
    "[printers]\n   comment = All Printers\n   browseable = no\n   path = /var/spool/samba\n"
    ";   guest ok = no\n   printable = yes\n   create mask = 0700\n";

class IndentedFiles : public ::testing::TestWithParam<Case> {};
TEST_P(IndentedFiles, Runs) { check_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    ContinuationRule, IndentedFiles,
    ::testing::ValuesIn(std::vector<Case>{
        {.name = "get_a_parameter_below_another_indented_as_far",
         .before = {{"config", git_config}},
         .args = {"--get", "config", "core", "filemode"},
         .out = "true\n"},
        {.name = "get_json_reads_every_setting",
         .before = {{"config", git_config}},
         .args = {"--get", "--format=json", "config", "core"},
         .out = R"({"repositoryformatversion":"0","filemode":"true","bare":"false"})" "\n"},
        {.name = "get_ini_lists_every_setting",
         .before = {{"smb.conf", samba}},
         .args = {"--get", "--format=ini", "smb.conf", "printers"},
         .out = "[printers]\ncomment = All Printers\nbrowseable = no\npath = /var/spool/samba\n"
                "printable = yes\ncreate mask = 0700\n"},
        {.name = "set_changes_only_its_line",
         .before = {{"config", git_config}},
         .args = {"--set", "config", "core", "repositoryformatversion", "1"},
         .after = Files{{"config", "[core]\n\trepositoryformatversion = 1\n\tfilemode = true\n"
                                   "\tbare = false\n[remote \"origin\"]\n"
                                   "\turl = https://example.org/r.git\n"
                                   "\tfetch = +refs/heads/*:refs/remotes/origin/*\n"}},
         .runs = Runs::twice},
        {.name = "set_keeps_the_settings_below_in_samba",
         .before = {{"smb.conf", samba}},
         .args = {"--set", "smb.conf", "printers", "comment", "Printers"},
         .after = Files{{"smb.conf",
                         "[printers]\n   comment = Printers\n   browseable = no\n"
                         "   path = /var/spool/samba\n;   guest ok = no\n   printable = yes\n"
                         "   create mask = 0700\n"}},
         .runs = Runs::twice},
        {.name = "del_removes_only_its_line",
         .before = {{"config", git_config}},
         .args = {"--del", "config", "core", "repositoryformatversion"},
         .after = Files{{"config", "[core]\n\tfilemode = true\n\tbare = false\n"
                                   "[remote \"origin\"]\n\turl = https://example.org/r.git\n"
                                   "\tfetch = +refs/heads/*:refs/remotes/origin/*\n"}}},
        // Added parameters line up with the section's own, as git and Samba write them.
        {.name = "added_parameter_takes_the_sections_indentation",
         .before = {{"config", git_config}},
         .args = {"--set", "config", "core", "logallrefupdates", "true"},
         .after = Files{{"config", "[core]\n\trepositoryformatversion = 0\n\tfilemode = true\n"
                                   "\tbare = false\n\tlogallrefupdates = true\n"
                                   "[remote \"origin\"]\n\turl = https://example.org/r.git\n"
                                   "\tfetch = +refs/heads/*:refs/remotes/origin/*\n"}},
         .runs = Runs::twice},
        {.name = "multi_line_value_continues_deeper_than_its_parameter",
         .before = {{"a.ini", "[s]\n\ta = 1\n\tb = 2\n"}},
         .args = {"--set", "a.ini", "s", "a", "x\ny"},
         .after = Files{{"a.ini", "[s]\n\ta = x\n\t y\n\tb = 2\n"}},
         .runs = Runs::twice},
        {.name = "merge_updates_indented_lines_in_place",
         .before = {{"config", "[core]\n\tfilemode = true\n\tbare = false\n"}},
         .args = {"--merge", "config"},
         .input = "[core]\nbare = true\nfilemode = true\neditor = vi\n",
         .after = Files{{"config", "[core]\n\tfilemode = true\n\tbare = true\n\teditor = vi\n"}},
         .runs = Runs::twice},
        {.name = "uncomment_lines_up_with_the_section",
         .before = {{"smb.conf", samba}},
         .args = {"--ini-options=uncomment", "--set", "smb.conf", "printers", "guest ok", "yes"},
         .after = Files{{"smb.conf",
                         "[printers]\n   comment = All Printers\n   browseable = no\n"
                         "   path = /var/spool/samba\n   guest ok = yes\n   printable = yes\n"
                         "   create mask = 0700\n"}},
         .runs = Runs::twice},
        {.name = "list_item_added_to_an_indented_parameter",
         .before = {{"a.ini", "[s]\n  hosts = a, b\n  port = 1\n"}},
         .args = {"--list", "--set", "a.ini", "s", "hosts", "c"},
         .after = Files{{"a.ini", "[s]\n  hosts = a, b, c\n  port = 1\n"}},
         .runs = Runs::twice},
        // A parameter in the first column keeps every indented line below it as its value.
        {.name = "first_column_parameter_still_continues",
         .before = {{"a.ini", "[s]\nk = a\n  b\n\tc\nn = 1\n"}},
         .args = {"--get", "--format=json", "a.ini", "s"},
         .out = R"({"k":"a\nb\nc","n":"1"})" "\n"},
        {.name = "deeper_line_continues_an_indented_parameter",
         .before = {{"a.ini", "[s]\n  k = a\n    b\n  n = 1\n"}},
         .args = {"--get", "--format=json", "a.ini", "s"},
         .out = R"({"k":"a\nb","n":"1"})" "\n"},
        {.name = "indented_bare_name_is_a_parameter_of_its_own",
         .before = {{"my.cnf", "[mysqld]\n  port = 3306\n  skip-name-resolve\n"}},
         .args = {"--get", "--format=ini", "my.cnf", "mysqld"},
         .out = "[mysqld]\nport = 3306\nskip-name-resolve = \n"},
        // An edit that brings a line below a parameter it would continue keeps the two apart.
        {.name = "deeper_line_below_an_added_parameter_stays_its_own",
         .before = {{"a.ini", "[s]\n  a = 1\n;  b = 2\n    [t]\n  c = 3\n"}},
         .args = {"--ini-options=uncomment", "--set", "a.ini", "s", "b", "9"},
         .after = Files{{"a.ini", "[s]\n  a = 1\n  b = 9\n\n    [t]\n  c = 3\n"}},
         .runs = Runs::twice},
    }),
    CaseName());

// Lines that no operation touches come back byte for byte, bare names with their trailing white
// space too, and an edit that changes nothing writes nothing.
INSTANTIATE_TEST_SUITE_P(
    BareNames, IndentedFiles,
    ::testing::ValuesIn(std::vector<Case>{
        {.name = "noop_set_beside_a_bare_name_with_trailing_blank",
         .before = {{"my.cnf", "[mysqld]\nskip-name-resolve \nport=3306\n[client]\nuser=x\n"}},
         .args = {"--verbose", "--set", "my.cnf", "client", "user", "x"},
         .err = "unchanged: '--set' 'my.cnf' client user x\n"},
        {.name = "edit_beside_a_bare_name_keeps_its_line",
         .before = {{"my.cnf", "[mysqld]\nskip-name-resolve \t\nport=3306\n"}},
         .args = {"--set", "my.cnf", "mysqld", "port", "3307"},
         .after = Files{{"my.cnf", "[mysqld]\nskip-name-resolve \t\nport=3307\n"}}},
        {.name = "indented_bare_name_keeps_its_line",
         .before = {{"config", "[core]\n\tbare\n\tfilemode = true\n"}},
         .args = {"--set", "config", "core", "filemode", "false"},
         .after = Files{{"config", "[core]\n\tbare\n\tfilemode = false\n"}}},
    }),
    CaseName());

}  // namespace
}  // namespace brevaki::testing::dialects_test
