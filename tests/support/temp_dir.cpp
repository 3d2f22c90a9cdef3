/*
 * Gives tests a scratch directory and helpers to fill it, read it back and detect changes in it.
 * File contents pass through whole, as binary strings, so a Files map taken from one directory can
 * be written into another. The directory helpers look at one level only and do not descend. Setup
 * and read failures surface as exceptions, while cleanup stays silent.
 */
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iostream>

namespace brevaki::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "brevaki-test-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so it needs a mutable buffer, and pattern holds the
  // real name only after the call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  _path = pattern;
}

TempDir::~TempDir() {
  if (::testing::Test::HasFailure()) {
    std::cerr << "kept test directory " << _path << "\n";
    return;
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(_path, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // Straight into a string of the file's size: the crash test reads a 50 MB file twice per round,
  // and a growing string stream copies it several times over. Whatever the size did not cover (a
  // file that grew, or one that is not a regular file) is read after it.
  std::string text;
  std::error_code no_size;
  const std::uintmax_t size = std::filesystem::file_size(path, no_size);
  if (!no_size) {
    text.resize(static_cast<std::size_t>(size));
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cuts the text to what was really read: if the size said 10 bytes but 7 arrived, the 3 filler
    // zeros go.
    text.resize(static_cast<std::size_t>(in.gcount()));
  }
  std::array<char, 65536> block{};
  // A short final block makes read fail yet still sets gcount, hence the second condition: 70,000
  // remaining bytes arrive as 65,536, then 4,464, then 0, which ends the loop.
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    text.append(block.data(), static_cast<std::size_t>(in.gcount()));
  }
  return text;
}

Files read_files(const std::filesystem::path& dir) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // is_regular_file follows symlinks, so a link to a regular file is included under the link's
    // own name.
    if (entry.is_regular_file()) files[entry.path().filename().string()] = read_file(entry.path());
  }
  return files;
}

void write_files(const std::filesystem::path& dir, const Files& files) {
  for (const auto& [name, content] : files) write_file(dir / name, content);
}

std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration order is unspecified; without the sort, two snapshots of an unchanged
  // directory could differ.
  std::sort(names.begin(), names.end());
  return names;
}

std::string snapshot(const std::filesystem::path& dir) {
  const auto line = [](const std::string& name, const struct stat& st) {
    // Nanoseconds are not zero-padded, so 5 s and 7 ns prints as "5.7": good for comparing, not
    // for reading as a decimal.
    return name + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
           std::to_string(st.st_nlink) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec) + "\n";
  };
  struct stat st {};
  std::string text = ::stat(dir.c_str(), &st) == 0 ? line(".", st) : "missing\n";
  for (const std::string& name : entries(dir)) {
    // lstat describes a symlink itself, so changes to its target's metadata do not show here.
    if (::lstat((dir / name).c_str(), &st) == 0) text += line(name, st);
  }
  return text;
}

}  // namespace brevaki::testing
