// What a host hangs on a configuration file besides its text: ACL entries, extended attributes (the
// SELinux label among them), a directory's default ACL, owner and group. Every edit, whether it
// replaces the file, rewrites it in place or replaces another file named by --output, leaves all of
// it exactly as `getfacl` and `getfattr` showed it before, or fails with one line and changes
// nothing. And the files that cannot be replaced at all (a mount point, an immutable file, a
// read-only directory) fail with a line that says why and what to do instead. A run with --check
// says the same as the real one. Setting most of it up needs root, and acl and attr installed; the
// tests skip themselves, saying why, without them.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/run_brevaki.hpp"
#include "support/temp_dir.hpp"

namespace brevaki::testing::host_identity_test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

void run(const std::string& command) {
  int status = 0;
  const std::string out = shell(command, &status);
  ASSERT_EQ(status, 0) << command << ": " << out;
}

// Everything the host sees of the file but its text: owner, group and mode, the ACL as getfacl
// prints it, and every extended attribute in every namespace root can read.
std::string identity(const fs::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return "missing";
  return std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid) + " " +
         std::to_string(status.st_mode & 07777) + "\n" +
         shell("getfacl -c -p -E " + quoted(file) + "; getfattr -d -m - -e hex --absolute-names " +
               quoted(file));
}

// Why the host's attachments cannot be tested here; empty when they can.
std::string why_not_testable(const fs::path& dir) {
  if (::geteuid() != 0) return "setting trusted attributes and owners needs root";
  if (shell("command -v setfacl getfattr setpriv").empty()) return "acl, attr or setpriv missing";
  const fs::path probe = dir / "probe";
  write_file(probe, "");
  int status = 0;
  const std::string out = shell(
      "setfacl -m u:nobody:r " + quoted(probe) + " && setfattr -n user.probe -v 1 " + quoted(probe),
      &status);
  fs::remove(probe);
  return status == 0 ? "" : "this file system keeps no ACLs or attributes: " + out;
}

enum class EditMode { replace, in_place, output };

std::string mode_name(EditMode mode) {
  switch (mode) {
    case EditMode::replace:
      return "replace";
    case EditMode::in_place:
      return "in_place";
    case EditMode::output:
      return "output";
  }
  return "";
}

// One thing a host hangs on a file, and who edits it.
struct Attachment {
  std::string name;
  // Hangs it on `file`, whose directory is `dir`.
  std::function<void(const fs::path& dir, const fs::path& file)> attach;
  bool as_nobody = false;  // the edit runs as the unprivileged user nobody, without groups
  // For a run as nobody that cannot keep it in a new file: what the refusal says after the path.
  std::string cannot_keep;
};

struct Row {
  Attachment attachment;
  EditMode mode;
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.attachment.name << " " << mode_name(row.mode);
}

std::string row_name(const ::testing::TestParamInfo<Row>& p) {
  return p.param.attachment.name + "_" + mode_name(p.param.mode);
}

const std::vector<Attachment>& attachments() {
  static const std::vector<Attachment> all{
      {.name = "acl_entries",
       .attach =
           [](const fs::path&, const fs::path& file) {
             run("chmod 0640 " + quoted(file) + " && setfacl -m u:nobody:rw,g:adm:r " +
                 quoted(file));
           }},
      {.name = "user_and_trusted_attributes",
       .attach =
           [](const fs::path&, const fs::path& file) {
             run("setfattr -n user.origin -v provisioning " + quoted(file) +
                 " && setfattr -n trusted.checked -v 0x00ff00 " + quoted(file));
           }},
      {.name = "selinux_label",
       .attach =
           [](const fs::path&, const fs::path& file) {
             run("setfattr -n security.selinux -v system_u:object_r:etc_t:s0 " + quoted(file));
           }},
      // Set after the file was made: the file has no ACL, and a new file must not gain one.
      {.name = "directory_default_acl",
       .attach = [](const fs::path& dir,
                    const fs::path&) { run("setfacl -d -m u:nobody:rwx " + quoted(dir)); }},
      {.name = "another_owner_and_group_with_set_group_id",
       .attach =
           [](const fs::path&, const fs::path& file) {
             run("chown 1234:5678 " + quoted(file) + " && chmod 02640 " + quoted(file));
           }},
      // The user owns the file and its directory, but is not in the file's group: a new file
      // could only belong to the user's own group.
      {.name = "group_the_user_is_not_in",
       .attach =
           [](const fs::path& dir, const fs::path& file) {
             run("chown nobody " + quoted(dir) + " && chown nobody:adm " + quoted(file) +
                 " && chmod 0640 " + quoted(file));
           },
       .as_nobody = true,
       .cannot_keep = "without losing its owner and group 65534:4"},
      // The user's own file in the user's own directory: nothing to refuse.
      {.name = "users_own_file_with_attribute",
       .attach =
           [](const fs::path& dir, const fs::path& file) {
             run("chown nobody " + quoted(dir) + " && chown nobody:nogroup " + quoted(file) +
                 " && setfattr -n user.origin -v provisioning " + quoted(file));
           },
       .as_nobody = true},
      // Root's file, writable by all, in the user's directory.
      {.name = "another_users_file",
       .attach =
           [](const fs::path& dir, const fs::path& file) {
             run("chown nobody " + quoted(dir) + " && chmod 0666 " + quoted(file));
           },
       .as_nobody = true,
       .cannot_keep = "without losing its owner and group 0:0"},
  };
  return all;
}

std::vector<Row> rows() {
  std::vector<Row> all;
  for (const Attachment& attachment : attachments()) {
    for (const EditMode mode : {EditMode::replace, EditMode::in_place, EditMode::output}) {
      all.push_back({attachment, mode});
    }
  }
  return all;
}

class KeepsWhatTheHostHungOnIt : public ::testing::TestWithParam<Row> {};

TEST_P(KeepsWhatTheHostHungOnIt, OrFailsAndChangesNothing) {
  const Row& row = GetParam();
  TempDir temp;
  // A directory of its own, so that a default ACL set on it cannot reach the test's other files.
  const fs::path dir = fs::canonical(temp.path()) / "etc";
  fs::create_directory(dir);
  if (const std::string why = why_not_testable(dir); !why.empty()) GTEST_SKIP() << why;

  const std::string old_text = "[s]\nk = 1\n";
  const std::string new_text = "[s]\nk = 2\n";
  write_file(dir / "a.ini", old_text);
  std::vector<std::string> args{"--set", "a.ini", "s", "k", "2"};
  fs::path target = dir / "a.ini";
  if (row.mode == EditMode::in_place) args.insert(args.begin(), "--inplace");
  if (row.mode == EditMode::output) {
    args.emplace_back("--output=b.ini");
    target = dir / "b.ini";
    write_file(target, old_text);
    if (row.attachment.as_nobody) run("chown nobody " + quoted(dir / "a.ini"));
  }
  row.attachment.attach(dir, target);
  const std::string identity_before = identity(target);
  const std::vector<std::string> entries_before = entries(dir);

  RunOptions options;
  if (row.attachment.as_nobody) {
    fs::permissions(temp.path(), fs::perms(0755));
    options.prefix = {"setpriv", "--reuid=" + std::to_string(nobody),
                      "--regid=" + std::to_string(nobody), "--clear-groups"};
  }
  // A run that only checks says what the real one will say, and changes nothing.
  std::vector<std::string> check_args = args;
  check_args.insert(check_args.begin(), "--check");
  const RunResult checked = run_brevaki(dir, check_args, options);
  EXPECT_EQ(read_file(target), old_text);
  EXPECT_EQ(identity(target), identity_before);

  const RunResult result = run_brevaki(dir, args, options);
  EXPECT_EQ(checked.status, result.status);
  EXPECT_EQ(checked.err, result.err);

  const bool refused = !row.attachment.cannot_keep.empty() && row.mode != EditMode::in_place;
  if (refused) {
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, target.string() + ": cannot replace the file " +
                              row.attachment.cannot_keep +
                              " (Operation not permitted); --inplace edits the file itself and "
                              "keeps it\n");
    EXPECT_EQ(read_file(target), old_text);
  } else {
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(target), new_text);
  }
  EXPECT_EQ(identity(target), identity_before);
  EXPECT_EQ(entries(dir), entries_before);
}

INSTANTIATE_TEST_SUITE_P(Attachments, KeepsWhatTheHostHungOnIt, ::testing::ValuesIn(rows()),
                         row_name);


// A file that no new file can take the place of. Returns what undoes the setup.
struct Unreplaceable {
  std::string name;
  std::function<std::unique_ptr<Undo>(const fs::path& dir)> make;
  std::string reason;   // after "cannot replace the file "
  bool in_place_works;  // --inplace edits it
  std::string refused;  // the whole message where the lock cannot even be taken
};

void PrintTo(const Unreplaceable& row, std::ostream* os) { *os << row.name; }

class CannotBeReplaced : public ::testing::TestWithParam<Unreplaceable> {};

TEST_P(CannotBeReplaced, SaysWhyAndWhatToDoInstead) {
  const Unreplaceable& row = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "mounting and setting file flags need root";
  TempDir temp;
  const fs::path dir = fs::canonical(temp.path());
  const std::string old_text = "[s]\nk = 1\n";
  write_file(dir / "a.ini", old_text);
  if (shell("command -v chattr").empty()) GTEST_SKIP() << "chattr is missing";
  const std::unique_ptr<Undo> undo = row.make(dir);
  if (!undo) GTEST_SKIP() << "cannot set this up here";
  const fs::path file = dir / "etc" / "a.ini";

  const RunResult checked =
      run_brevaki(dir / "etc", {"--check", "--set", "a.ini", "s", "k", "2"});
  const RunResult replaced = run_brevaki(dir / "etc", {"--set", "a.ini", "s", "k", "2"});
  EXPECT_EQ(checked.status, replaced.status);
  EXPECT_EQ(checked.err, replaced.err);
  EXPECT_EQ(replaced.status, 1);
  if (row.refused.empty()) {
    EXPECT_EQ(replaced.err,
              file.string() + ": cannot replace the file " + row.reason +
                  (row.in_place_works ? "; --inplace edits the file itself\n" : "\n"));
  } else {
    EXPECT_EQ(replaced.err, row.refused);
  }
  EXPECT_EQ(read_file(file), old_text);
  EXPECT_EQ(entries(dir / "etc"), std::vector<std::string>{"a.ini"});

  const RunResult rewritten =
      run_brevaki(dir / "etc", {"--inplace", "--set", "a.ini", "s", "k", "2"});
  EXPECT_EQ(rewritten.status, row.in_place_works ? 0 : 1) << rewritten.err;
  EXPECT_EQ(read_file(file), row.in_place_works ? "[s]\nk = 2\n" : old_text);
}

// `dir/etc/a.ini` made from `dir/a.ini` in the ways the rows need.
std::unique_ptr<Undo> mount_file(const fs::path& dir) {
  fs::create_directory(dir / "etc");
  write_file(dir / "etc" / "a.ini", "");
  if (::mount((dir / "a.ini").c_str(), (dir / "etc" / "a.ini").c_str(), nullptr, MS_BIND,
              nullptr) != 0) {
    return nullptr;
  }
  return std::make_unique<Undo>("umount " + quoted(dir / "etc" / "a.ini"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, CannotBeReplaced,
    ::testing::ValuesIn(std::vector<Unreplaceable>{
        // How a container receives a single configuration file.
        {.name = "bind_mounted_file",
         .make = mount_file,
         .reason = "because it is a mount point (Device or resource busy)",
         .in_place_works = true},
        // The same in a read-only tree: the new file cannot even be made.
        {.name = "bind_mounted_file_in_a_read_only_directory",
         .make = [](const fs::path& dir) -> std::unique_ptr<Undo> {
           fs::create_directory(dir / "etc");
           if (::mount("tmpfs", (dir / "etc").c_str(), "tmpfs", 0, "size=64k") != 0) {
             return nullptr;
           }
           auto unmount = std::make_unique<Undo>("umount -l " + quoted(dir / "etc"));
           write_file(dir / "etc" / "a.ini", "");
           if (::mount((dir / "a.ini").c_str(), (dir / "etc" / "a.ini").c_str(), nullptr, MS_BIND,
                       nullptr) != 0 ||
               ::mount(nullptr, (dir / "etc").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) !=
                   0) {
             return nullptr;
           }
           return unmount;
         },
         .reason = "because no new file can be made in its directory (Read-only file system)",
         .in_place_works = true},
        {.name = "immutable_directory",
         .make =
             [](const fs::path& dir) {
               fs::create_directory(dir / "etc");
               fs::rename(dir / "a.ini", dir / "etc" / "a.ini");
               run("chattr +i " + quoted(dir / "etc"));
               return std::make_unique<Undo>("chattr -i " + quoted(dir / "etc"));
             },
         .reason = "because no new file can be made in its directory (Operation not permitted)",
         .in_place_works = true},
        {.name = "immutable_file",
         .make =
             [](const fs::path& dir) {
               fs::create_directory(dir / "etc");
               fs::rename(dir / "a.ini", dir / "etc" / "a.ini");
               run("chattr +i " + quoted(dir / "etc" / "a.ini"));
               return std::make_unique<Undo>("chattr -i " + quoted(dir / "etc" / "a.ini"));
             },
         .in_place_works = false,
         .refused = "a.ini: cannot edit the file because it is immutable or append-only "
                    "(Operation not permitted)\n"},
    }),
    [](const ::testing::TestParamInfo<Unreplaceable>& p) { return p.param.name; });

}  // namespace
}  // namespace brevaki::testing::host_identity_test
