// Names fold to lower case the same on every host: the program carries its own table, so a host
// without locale files (a minimal container) finds "ärger" under "Ärger" as any other does.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/run_brevaki.hpp"

namespace brevaki::testing::folding_test {
namespace {

TEST(CaseFolding, NeedsNoLocaleFilesOnTheHost) {
  if (::geteuid() != 0) GTEST_SKIP() << "hiding the host's locale files needs a mount: root";
  if (shell("command -v unshare").empty()) GTEST_SKIP() << "unshare is not installed";
  const TempDir dir;
  // Ä, ẞ (capital sharp s) and Σ, each with a lower-case partner outside ASCII.
  std::ofstream(dir.path() / "a.ini") << "[s]\n\xC3\x84rger = 1\n\xE1\xBA\x9E = 2\n\xCE\xA3 = 3\n";
  // In a mount namespace of its own, an empty file system hides every locale file.
  int status = 0;
  const std::string out = shell(
      "cd '" + dir.path().string() +
          "' && unshare --mount sh -c 'mount -t tmpfs none /usr/lib/locale && "
          "for name in \xC3\xA4rger \xC3\x9F \xCF\x83; do \"$0\" --get a.ini s \"$name\"; done' '" +
          std::string(BREVAKI_BINARY) + "'",
      &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "1\n2\n3\n");
}

}  // namespace
}  // namespace brevaki::testing::folding_test
