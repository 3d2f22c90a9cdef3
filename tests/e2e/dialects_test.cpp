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

// Two instantiations share this suite. Their prefixes, ContinuationRule and BareNames, are part of
// the full test names, so a case name has to be unique only within its own block.
class IndentedFiles : public ::testing::TestWithParam<Case> {};
// Everything that varies travels in the Case: files beforehand, arguments, standard input,
// expected output, error text, status and files afterwards. A new situation is therefore a new
// table row, not a new test body, and a field that a row leaves out keeps the default that Case
// gives it.
TEST_P(IndentedFiles, Runs) { check_case(GetParam()); }

// Depth is compared with the parameter's own line, not with the first column. In the git text,
// filemode stands one tab deep like the line above it, so it is a parameter and not more of the
// value "0". Under an unindented k = a, the lines "  b" and "\tc" do continue it, giving
// "a\nb\nc". Writing follows the same rule: the value "x\ny" for a tab-indented parameter puts "y"
// behind a tab and a space. Where an uncommented b would swallow a deeper "    [t]" line, a blank
// line is added between them.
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
        // Text that spells what write-back once took for its own markers is the user's text.
        {.name = "comment_spelling_the_default_prefix_stays",
         .before = {{"f.ini", "# keep brevaki_default_adjust_me as typed\n[s]\na = 1\n"}},
         .args = {"--set", "f.ini", "default", "x", "1"},
         .after = Files{{"f.ini", "# keep brevaki_default_adjust_me as typed\n[s]\na = 1\n\n"
                                  "[default]\nx = 1\n"}}},
        {.name = "line_spelling_the_indentation_marker_stays",
         .before = {{"f.ini", "[s]\nnote = x ;brevaki_indent>  <\n  k = 1\n"}},
         .args = {"--ini-options=ignoreindent", "--set", "f.ini", "s", "k", "2"},
         .after = Files{{"f.ini", "[s]\nnote = x ;brevaki_indent>  <\n  k = 2\n"}}},
        {.name = "indented_bare_name_keeps_its_line",
         .before = {{"config", "[core]\n\tbare\n\tfilemode = true\n"}},
         .args = {"--set", "config", "core", "filemode", "false"},
         .after = Files{{"config", "[core]\n\tbare\n\tfilemode = false\n"}}},
    }),
    CaseName());

// A unit that repeats ExecStartPre= on purpose, with another key between the lines.
const std::string unit = "[Service]\nExecStartPre=/bin/a\nType=simple\nExecStartPre=/bin/b\n";

// WireGuard repeats its [Peer] section.
const std::string wireguard =
    "[Interface]\nPrivateKey = k0\n[Peer]\nPublicKey = k1\nAllowedIPs = 10.0.0.1/32\n"
    "AllowedIPs = 10.0.1.0/24\n[Peer]\nPublicKey = k2\n";

// Kept apart from IndentedFiles because these cases turn on names that occur more than once. The
// two texts above differ in kind: `unit` repeats a parameter inside one section with Type between
// the two lines, while `wireguard` repeats a whole section and also a parameter inside its first
// occurrence.
class RepeatedKeys : public ::testing::TestWithParam<Case> {};
// The same body serves reading and editing. Reading rows state the expected output and editing
// rows mostly the expected files, so both kinds can share the fixture texts and show that --get
// and --set agree on what counts as a repeat.
TEST_P(RepeatedKeys, Runs) { check_case(GetParam()); }

// Without --all the last line wins, so ExecStartPre reads as /bin/b; with it, values come in file
// order. JSON for a whole file nests arrays twice: a section name maps to one object per header,
// and each parameter to a list, even when it occurs once, as in ["k0"]. The two [Peer] headers
// thus stay two objects, the first with two AllowedIPs and the second with none. A section without
// its own x yields both global lines. For sh, values are printed as bare words, an empty one as
// '', which is why a section listing is refused.
INSTANTIATE_TEST_SUITE_P(
    Get, RepeatedKeys,
    ::testing::ValuesIn(std::vector<Case>{
        {.name = "without_all_the_last_value",
         .before = {{"u", unit}},
         .args = {"--get", "u", "Service", "ExecStartPre"},
         .out = "/bin/b\n"},
        {.name = "every_value_a_line",
         .before = {{"u", unit}},
         .args = {"--get", "--all", "u", "Service", "ExecStartPre"},
         .out = "/bin/a\n/bin/b\n"},
        {.name = "every_value_an_ini_line",
         .before = {{"u", unit}},
         .args = {"--get", "--all", "--format=ini", "u", "Service", "ExecStartPre"},
         .out = "ExecStartPre = /bin/a\nExecStartPre = /bin/b\n"},
        {.name = "every_value_a_lines_line",
         .before = {{"u", unit}},
         .args = {"--get", "--all", "--format=lines", "u", "Service", "ExecStartPre"},
         .out = "[ Service ] ExecStartPre = /bin/a\n[ Service ] ExecStartPre = /bin/b\n"},
        {.name = "json_array",
         .before = {{"u", unit}},
         .args = {"--get", "--all", "--format=json", "u", "Service", "ExecStartPre"},
         .out = "[\"/bin/a\",\"/bin/b\"]\n"},
        {.name = "sh_words",
         .before = {{"u", "[s]\nx = it's\nx =\nx = plain\n"}},
         .args = {"--get", "--all", "--format=sh", "u", "s", "x"},
         .out = "'it'\\''s' '' plain\n"},
        {.name = "inherited_from_default",
         .before = {{"a.ini", "x = 1\nx = 2\n[s]\nk = v\n"}},
         .args = {"--get", "--all", "a.ini", "s", "x"},
         .out = "1\n2\n"},
        {.name = "missing_parameter",
         .before = {{"u", unit}},
         .args = {"--get", "--all", "u", "Service", "ExecStop"},
         .status = 1,
         .err = "Parameter not found: ExecStop\n"},
        {.name = "section_listing_names_every_line",
         .before = {{"u", unit}},
         .args = {"--get", "--all", "u", "Service"},
         .out = "ExecStartPre\nType\nExecStartPre\n"},
        {.name = "json_of_a_file_with_a_repeated_section",
         .before = {{"wg0.conf", wireguard}},
         .args = {"--get", "--all", "--format=json", "wg0.conf"},
         .out = R"({"Interface":[{"PrivateKey":["k0"]}],"Peer":[{"PublicKey":["k1"],)"
                R"("AllowedIPs":["10.0.0.1/32","10.0.1.0/24"]},{"PublicKey":["k2"]}]})" "\n"},
        {.name = "ini_of_a_repeated_section_shows_each_header",
         .before = {{"wg0.conf", wireguard}},
         .args = {"--get", "--all", "--format=ini", "wg0.conf", "Peer"},
         .out = "[Peer]\nPublicKey = k1\nAllowedIPs = 10.0.0.1/32\nAllowedIPs = 10.0.1.0/24\n"
                "[Peer]\nPublicKey = k2\n"},
        {.name = "section_names_once_per_header",
         .before = {{"wg0.conf", wireguard}},
         .args = {"--get", "--all", "wg0.conf"},
         .out = "Interface\nPeer\nPeer\n"},
        {.name = "sh_listing_refused",
         .before = {{"u", unit}},
         .args = {"--get", "--all", "--format=sh", "u", "Service"},
         .status = 1,
         .err = "--all with --format=sh needs a parameter: its values are printed as words\n"},
    }),
    CaseName());

// With --all a name stands for all its lines. Setting one value keeps the first line and drops the
// rest; with --list a value is added below the last such line, in that line's style:
// "ExecStartPre=/bin/c" without spaces, whereas a name new to the section gets "User = me".
// Merging pairs lines by position: against a, b in the file, the input a, x, y keeps a, turns b
// into x and adds y below, with Type still in between. Surplus lines are removed, so a, b, c
// merged with a, b loses c.
INSTANTIATE_TEST_SUITE_P(
    Edit, RepeatedKeys,
    ::testing::ValuesIn(std::vector<Case>{
        {.name = "set_all_leaves_the_first_line",
         .before = {{"u", unit}},
         .args = {"--set", "--all", "u", "Service", "ExecStartPre", "/bin/z"},
         .after = Files{{"u", "[Service]\nExecStartPre=/bin/z\nType=simple\n"}},
         .runs = Runs::twice},
        // The first line already holds the value: the others still go.
        {.name = "set_all_of_the_first_value",
         .before = {{"u", unit}},
         .args = {"--verbose", "--set", "--all", "u", "Service", "ExecStartPre", "/bin/a"},
         .err = "changed: '--set' u Service ExecStartPre '/bin/a'\n",
         .after = Files{{"u", "[Service]\nExecStartPre=/bin/a\nType=simple\n"}}},
        {.name = "set_all_adds_a_missing_parameter",
         .before = {{"u", unit}},
         .args = {"--set", "--all", "u", "Service", "User", "me"},
         .after = Files{{"u", unit + "User = me\n"}},
         .runs = Runs::twice},
        {.name = "set_all_list_adds_below_the_last_line_as_it_is_written",
         .before = {{"u", unit}},
         .args = {"--set", "--all", "--list", "u", "Service", "ExecStartPre", "/bin/c"},
         .after = Files{{"u", unit + "ExecStartPre=/bin/c\n"}},
         .runs = Runs::twice},
        {.name = "set_all_list_of_a_present_value_changes_nothing",
         .before = {{"u", unit}},
         .args = {"--set", "--all", "--list", "u", "Service", "ExecStartPre", "/bin/a"}},
        {.name = "set_all_list_indented_like_its_neighbour",
         .before = {{"config", "[remote \"o\"]\n\tfetch = a\n\turl = u\n"}},
         .args = {"--set", "--all", "--list", "config", "remote \"o\"", "fetch", "b"},
         .after = Files{{"config", "[remote \"o\"]\n\tfetch = a\n\tfetch = b\n\turl = u\n"}},
         .runs = Runs::twice},
        {.name = "set_all_list_refuses_a_value_no_line_can_hold",
         .before = {{"u", unit}},
         .args = {"--set", "--all", "--list", "u", "Service", "ExecStartPre", "; x"},
         .status = 1,
         .err = "values should not start with ';' or have white space before a ';': '; x'\n"},
        {.name = "del_all_list_removes_every_equal_line",
         .before = {{"php.ini", "[PHP]\nextension=gd\nextension=intl\nextension=gd\n"}},
         .args = {"--del", "--all", "--list", "php.ini", "PHP", "extension", "gd"},
         .after = Files{{"php.ini", "[PHP]\nextension=intl\n"}},
         .runs = Runs::twice},
        {.name = "del_all_removes_every_line",
         .before = {{"u", unit}},
         .args = {"--del", "--all", "u", "Service", "ExecStartPre"},
         .after = Files{{"u", "[Service]\nType=simple\n"}}},
        {.name = "merge_all_gives_exactly_the_inputs_lines",
         .before = {{"u", unit}},
         .args = {"--merge", "--all", "u"},
         .input = "[Service]\nExecStartPre=/bin/a\nExecStartPre=/bin/x\nExecStartPre=/bin/y\n",
         .after = Files{{"u", "[Service]\nExecStartPre=/bin/a\nType=simple\nExecStartPre=/bin/x\n"
                              "ExecStartPre=/bin/y\n"}},
         .runs = Runs::twice},
        {.name = "merge_all_removes_lines_beyond_the_inputs",
         .before = {{"u", unit + "ExecStartPre=/bin/c\n"}},
         .args = {"--merge", "--all", "u"},
         .input = "[Service]\nExecStartPre=/bin/a\nExecStartPre=/bin/b\n",
         .after = Files{{"u", unit}},
         .runs = Runs::twice},
        {.name = "merge_all_of_a_name_given_once_leaves_one_line",
         .before = {{"u", unit}},
         .args = {"--merge", "--all", "u"},
         .input = "[Service]\nExecStartPre=/bin/q\n",
         .after = Files{{"u", "[Service]\nExecStartPre=/bin/q\nType=simple\n"}},
         .runs = Runs::twice},
        {.name = "merge_all_into_a_new_section",
         .before = {{"u", unit}},
         .args = {"--merge", "--all", "u"},
         .input = "[Install]\nWantedBy=a.target\nWantedBy=b.target\n",
         .after = Files{{"u", unit + "\n[Install]\nWantedBy = a.target\nWantedBy = b.target\n"}},
         .runs = Runs::twice},
        // Without --all a merge keeps today's meaning: the last value of a repeated input key.
        {.name = "merge_without_all_takes_the_last_value",
         .before = {{"u", unit}},
         .args = {"--merge", "u"},
         .input = "[Service]\nExecStartPre=/bin/x\nExecStartPre=/bin/y\n",
         .after = Files{{"u", "[Service]\nExecStartPre=/bin/a\nType=simple\nExecStartPre=/bin/y\n"}}},
    }),
    CaseName());

}  // namespace
}  // namespace brevaki::testing::dialects_test
