// Files that are not regular files: device nodes, FIFOs and sockets as the configuration file and
// as the --output target. None of them may ever be replaced by a regular file, and no run may hang
// on one. Device nodes are made with mknod, which needs root.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/run_brevaki.hpp"
#include "support/temp_dir.hpp"

namespace brevaki::testing::special_file_test {
namespace {

enum class Kind { null_device, link_to_null_device, fifo, socket };

std::string kind_name(Kind kind) {
  switch (kind) {
    case Kind::null_device:
      return "null_device";
    case Kind::link_to_null_device:
      return "link_to_null_device";
    case Kind::fifo:
      return "fifo";
    case Kind::socket:
      return "socket";
  }
  return "";
}

bool needs_root(Kind kind) {
  return kind == Kind::null_device || kind == Kind::link_to_null_device;
}

// Binds a listening socket at the path; the descriptor stays open until the test ends.
class ListeningSocket {
 public:
  explicit ListeningSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    _fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_fd < 0 || ::bind(_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_fd, 4) != 0) {
      throw std::runtime_error("cannot listen at " + path);
    }
  }
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;
  ~ListeningSocket() { ::close(_fd); }

  // Everything the first client wrote before it closed its end.
  std::string receive() const {
    const int client = ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
    std::string text;
    std::array<char, 4096> buffer{};
    for (ssize_t n; client >= 0 && (n = ::read(client, buffer.data(), buffer.size())) > 0;) {
      text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    if (client >= 0) ::close(client);
    return text;
  }

 private:
  int _fd = -1;
};

// Makes the node; returns what must stay alive while it is used (a socket's listener).
std::unique_ptr<ListeningSocket> make_node(Kind kind, const TempDir& dir, const std::string& name) {
  const std::string path = dir / name;
  switch (kind) {
    case Kind::null_device:
      if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
        throw std::runtime_error("mknod failed");
      }
      return nullptr;
    case Kind::link_to_null_device:
      make_node(Kind::null_device, dir, name + ".node");
      std::filesystem::create_symlink(name + ".node", path);
      return nullptr;
    case Kind::fifo:
      if (::mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
      return nullptr;
    case Kind::socket:
      return std::make_unique<ListeningSocket>(path);
  }
  return nullptr;
}

// The file type bits of what the path (followed) names.
mode_t type_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & S_IFMT;
}

const std::string text = "[s]\nk = v\n";
const std::string edited = "[s]\nk = w\n";

// An edit of a configuration file that is not a regular file is refused before anything is
// written, in either write-back mode: there is nothing that a new text could replace.
TEST(SpecialFile, AnEditOfAConfigFileThatIsNotARegularFileFailsAndLeavesItAlone) {
  const std::vector<std::vector<std::string>> edits{{"--set", "cfg", "s", "k", "v"},
                                                    {"--inplace", "--set", "cfg", "s", "k", "v"},
                                                    {"--del", "cfg", "s"},
                                                    {"--inplace", "--del", "cfg", "s", "k"},
                                                    {"--merge", "cfg"},
                                                    {"--set", "cfg", "s", "--output=-"}};
  for (const Kind kind : {Kind::null_device, Kind::link_to_null_device, Kind::fifo, Kind::socket}) {
    if (needs_root(kind) && ::geteuid() != 0) {
      std::cerr << "skipped " << kind_name(kind) << ": mknod needs root\n";
      continue;
    }
    for (const std::vector<std::string>& args : edits) {
      SCOPED_TRACE(kind_name(kind) + " " + ::testing::PrintToString(args));
      TempDir dir;
      const auto keep_alive = make_node(kind, dir, "cfg");
      const mode_t type = type_of(dir / "cfg");
      const std::vector<std::string> before = entries(dir.path());

      const RunResult result = run_brevaki(dir.path(), args, {.input = text});

      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "cfg: not a regular file, so it cannot be edited\n");
      EXPECT_EQ(type_of(dir / "cfg"), type);
      EXPECT_EQ(entries(dir.path()), before);
    }
  }
}

// --output naming a device, a FIFO or a socket writes the text into it as a stream; the node stays
// what it was and the configuration file is untouched.
TEST(SpecialFile, OutputToADeviceDiscardsTheTextAndKeepsTheNode) {
  if (::geteuid() != 0) GTEST_SKIP() << "mknod needs root";
  for (const Kind kind : {Kind::null_device, Kind::link_to_null_device}) {
    for (const std::string mode : {"replace", "--inplace"}) {
      SCOPED_TRACE(kind_name(kind) + " " + mode);
      TempDir dir;
      write_file(dir / "a.ini", text);
      make_node(kind, dir, "out");
      const std::vector<std::string> before = entries(dir.path());
      std::vector<std::string> args{"--set", "a.ini", "s", "k", "w", "--output=out"};
      if (mode == "--inplace") args.push_back(mode);

      const RunResult result = run_brevaki(dir.path(), args);

      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(type_of(dir / "out"), S_IFCHR);
      EXPECT_EQ(read_file(dir / "a.ini"), text);
      EXPECT_EQ(entries(dir.path()), before);
    }
  }
}

TEST(SpecialFile, OutputToAFifoReachesItsReader) {
  for (const std::string mode : {"replace", "--inplace"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    write_file(dir / "a.ini", text);
    make_node(Kind::fifo, dir, "out");
    // The reader copies what comes through the FIFO into a regular file.
    const pid_t reader = ::fork();
    if (reader == 0) {
      const int in = ::open((dir / "out").c_str(), O_RDONLY);
      const int copy = ::open((dir / "copy").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      std::array<char, 4096> buffer{};
      for (ssize_t n; in >= 0 && (n = ::read(in, buffer.data(), buffer.size())) > 0;) {
        if (::write(copy, buffer.data(), static_cast<std::size_t>(n)) != n) ::_exit(1);
      }
      ::_exit(in >= 0 && copy >= 0 ? 0 : 1);
    }
    std::vector<std::string> args{"--set", "a.ini", "s", "k", "w", "--output=out"};
    if (mode == "--inplace") args.push_back(mode);

    const RunResult result = run_brevaki(dir.path(), args);
    int status = 0;
    ::waitpid(reader, &status, 0);

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir / "copy"), edited);
    EXPECT_EQ(type_of(dir / "out"), S_IFIFO);
    EXPECT_EQ(read_file(dir / "a.ini"), text);
  }
}

TEST(SpecialFile, OutputToASocketReachesItsListener) {
  TempDir dir;
  write_file(dir / "a.ini", text);
  const auto listener = make_node(Kind::socket, dir, "out");

  const RunResult result =
      run_brevaki(dir.path(), {"--set", "a.ini", "s", "k", "w", "--output=out"});

  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(listener->receive(), edited);
  EXPECT_EQ(type_of(dir / "out"), S_IFSOCK);
  EXPECT_EQ(read_file(dir / "a.ini"), text);
}

// Runs a bash command line with $B standing for the program; returns its status and standard
// output, standard error going along with it.
RunResult run_bash(const std::filesystem::path& dir, const std::string& command) {
  const std::string line =
      "cd '" + dir.string() + "' && B='" BREVAKI_BINARY "' bash -c '" + command + "' 2>&1";
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed");
  RunResult result;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    result.out.append(buffer.data(), n);
  }
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// /dev/stdout is this process's standard output, not the file a shell redirected it to: the text
// is written through it, so that a file appended to keeps what it had.
TEST(SpecialFile, OutputToDevStdoutPrintsAlsoWhenItIsAFile) {
  TempDir dir;
  write_file(dir / "a.ini", text);
  write_file(dir / "log", "earlier line\n");
  for (const std::string mode : {"", " --inplace"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(run_bash(dir.path(), "$B --set a.ini s k w --output=/dev/stdout" + mode).out, edited);
  }
  const RunResult appended =
      run_bash(dir.path(), "$B --set a.ini s k w --output=/dev/stdout >>log");
  EXPECT_EQ(appended.status, 0) << appended.out;
  EXPECT_EQ(read_file(dir / "log"), "earlier line\n" + edited);
  EXPECT_EQ(read_file(dir / "a.ini"), text);
}

// A FIFO, a character device or a process substitution is read once, like standard input, with no
// lock and no second open that would wait for another writer.
TEST(SpecialFile, GetReadsAStreamOnce) {
  struct Row {
    std::string name, command, out;
  };
  for (const Row& row : std::vector<Row>{
           {"process_substitution", R"($B --get <(printf "[s]\\nk = v\\n") s k)", "v\n"},
           {"fifo_with_a_writer_that_has_gone",
            R"(mkfifo f && { printf "[s]\\nk = v\\n" >f & } && $B --get f s k; wait)", "v\n"},
           {"fifo_written_slowly",
            R"(mkfifo f && { { printf "[s]\\n"; sleep 0.2; printf "k = v\\n"; } >f & } && )"
            R"($B --get f s k; wait)",
            "v\n"},
           {"dev_null", "$B --get /dev/null", ""},
           {"dev_stdin_from_a_pipe", R"(printf "[s]\\nk = v\\n" | $B --get /dev/stdin s k)", "v\n"},
       }) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const RunResult result = run_bash(dir.path(), row.command);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, row.out);
  }
}

TEST(SpecialFile, GetOfASocketFailsWithOneLine) {
  TempDir dir;
  const auto listener = make_node(Kind::socket, dir, "cfg");
  const RunResult result = run_brevaki(dir.path(), {"--get", "cfg"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "cfg: a socket cannot be read\n");
}

}  // namespace
}  // namespace brevaki::testing::special_file_test
