#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace brevaki::testing {

using Files = std::map<std::string, std::string>;

// A fresh directory, removed when the test passed and kept (its path printed) when it failed.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  [[nodiscard]] const std::filesystem::path& path() const { return _path; }
  [[nodiscard]] std::string operator/(const std::string& name) const { return _path / name; }

 private:
  std::filesystem::path _path;
};

void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);
// Every regular file directly in the directory, by name.
Files read_files(const std::filesystem::path& dir);
void write_files(const std::filesystem::path& dir, const Files& files);
// Names of the directory's entries, whatever their type, sorted.
std::vector<std::string> entries(const std::filesystem::path& dir);
// What a run could change in a directory: every entry's name, inode, size, link count and times,
// and the directory's own times, which change with any entry made, renamed or removed.
std::string snapshot(const std::filesystem::path& dir);

}  // namespace brevaki::testing
