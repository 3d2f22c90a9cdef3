// Every value quoted for the shell, evaluated by sh, gives the value back exactly: as a word of a
// command and as the right-hand side of an assignment (what "--format=sh" output is made for).
// A shell word cannot hold a NUL byte, so a NUL ends the value.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/promise.hpp"
#include "query/shell_quote.hpp"

namespace {

using brevaki::fuzz::check;

// Standard output of `sh -c script`.
std::string run_sh(const std::string& script) {
  std::array<int, 2> out{};
  check(::pipe(out.data()) == 0, "pipe");
  // posix_spawn, not fork: copying the page tables of a sanitized process costs more than sh
  // itself.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::string name = "sh";
  std::string option = "-c";
  std::string command = script;
  std::array<char*, 4> argv{name.data(), option.data(), command.data(), nullptr};
  pid_t pid = 0;
  check(::posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), environ) == 0, "spawn sh");
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  std::array<char, 4096> buffer{};
  for (ssize_t n; (n = ::read(out[0], buffer.data(), buffer.size())) > 0;) {
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "sh accepts the quoted value");
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view value(reinterpret_cast<const char*>(data), size);
  value = value.substr(0, value.find('\0'));
  const std::string quoted = brevaki::shell_quote(value);
  const std::string script =
      "printf %s " + quoted + "; printf '\\n-\\n'; v=" + quoted + "; printf %s \"$v\"";
  check(run_sh(script) == std::string(value) + "\n-\n" + std::string(value),
        "sh reads the quoted value back exactly");
  return 0;
}
