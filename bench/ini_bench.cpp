// Times the INI document on large generated texts: loading, 1,000 edits across the sections and
// serialising, each compared with `wc -l` over the same file, and reports the peak resident memory
// against the file size. Each size runs in its own child process so that the peaks do not mix.
//
//   ini_bench [megabytes...]      (default: 10 100)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ini/ini_document.hpp"
#include "ini/line_source.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Shared by generate and the edits, so a changed key is one of key_0 to key_19, which every
// generated section holds.
constexpr std::size_t params_per_section = 20;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The two children of one size meet only through this name: generate writes the file, and measure
// finds it again from the same number.
std::string file_for(std::size_t megabytes) {
  return "/tmp/brevaki_bench_" + std::to_string(megabytes) + "mb.ini";
}

// Rounds down: 10 MB gives 10485760 / 850 = 12336 sections. measure relies on the same result to
// pick section names that exist in the file.
std::size_t section_count(std::size_t megabytes) {
  // A generated section is about 850 bytes.
  return megabytes * 1024 * 1024 / 850;
}

void generate(const std::string& path, std::size_t sections) {
  std::string text;
  text.reserve(sections * 900);
  text += "; generated for the INI benchmark\n\n";
  for (std::size_t s = 0; s < sections; ++s) {
    text +=
        "[section_" + std::to_string(s) + "]\n# parameters of section " + std::to_string(s) + "\n";
    for (std::size_t p = 0; p < params_per_section; ++p) {
      text += "key_" + std::to_string(p) + " = value " + std::to_string(s * 31 + p) +
              " with some ordinary text\n";
    }
    text += "\n";
  }
  std::ofstream(path, std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
}

double wc_seconds(const std::string& path) {
  const std::string command = "wc -l < " + path + " > /dev/null";
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {  // the first run also pulls the file into the page cache
    const Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) std::exit(1);
    // Keeping the fastest run drops the cold first one, and the cached file is then what measure
    // times its own read against.
    best = std::min(best, seconds_since(start));
  }
  return best;
}

std::string read_file(const std::string& path) {
  // The size is taken up front and one read must fill it. A short read exits the child with 1,
  // which in_child turns into the end of the whole benchmark.
  std::string text(std::filesystem::file_size(path), '\0');
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr || std::fread(text.data(), 1, text.size(), file) != text.size()) std::exit(1);
  std::fclose(file);
  return text;
}

void measure(std::size_t megabytes) {
  const std::string path = file_for(megabytes);
  const std::size_t sections = section_count(megabytes);
  const double wc = wc_seconds(path);

  Clock::time_point start = Clock::now();
  auto text = std::make_shared<const std::string>(read_file(path));
  const double read = seconds_since(start);

  start = Clock::now();
  brevaki::IniDocument doc;
  brevaki::TextBuffer buffer(text);
  doc.load(buffer);
  const double load = seconds_since(start);

  // The fixed seed makes repeated runs pick the same sections and keys, so their times can be
  // compared.
  std::mt19937 random(42);
  const auto any_section = [&] { return "section_" + std::to_string(random() % sections); };
  start = Clock::now();
  for (int edit = 0; edit < 1000; ++edit) {
    // This test comes first, so edit 60 creates a section although 3 divides it too. Of the 1000
    // edits, 50 create a section and set a key in it, 317 add a new key and 633 change an existing
    // one.
    if (edit % 20 == 0) {
      const std::string created = "created_" + std::to_string(edit);
      doc.create_section(created);
      doc.set_value(created, "key", "value");
    } else if (edit % 3 == 0) {
      doc.set_value(any_section(), "new_key_" + std::to_string(edit), "added");
    } else {
      doc.set_value(any_section(), "key_" + std::to_string(random() % params_per_section),
                    "changed\nover two lines");
    }
  }
  const double edits = seconds_since(start);

  start = Clock::now();
  std::size_t checksum = 0;
  for (int lookup = 0; lookup < 1000; ++lookup) {
    // Summing the sizes and printing the sum keeps the lookups' results in use, so they cannot be
    // optimised away. They run on the edited document.
    checksum += doc.get_value(any_section(), "key_" + std::to_string(lookup % 20)).size();
  }
  const double lookups = seconds_since(start);

  start = Clock::now();
  const std::string out = doc.serialize();
  const double serialize = seconds_since(start);

  // Asked for only after serialising, while the text, the document and the output are all still
  // held, so the peak covers the three together. RUSAGE_SELF leaves out the wc processes, and
  // Linux gives ru_maxrss in kilobytes.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  const double file_mb = static_cast<double>(text->size()) / (1024.0 * 1024.0);
  // Reading the file and the lookups are left out of this sum.
  const double total = load + edits + serialize;
  std::printf("%6.1f MB file, %zu sections; wc -l %.3f s\n", file_mb, sections, wc);
  std::printf("  read file  %7.3f s  %6.1f x wc -l\n", read, read / wc);
  std::printf("  load       %7.3f s  %6.1f x wc -l\n", load, load / wc);
  std::printf("  1000 edits %7.3f s  %6.1f x wc -l\n", edits, edits / wc);
  std::printf("  1000 gets  %7.3f s  %6.1f x wc -l\n", lookups, lookups / wc);
  std::printf("  serialize  %7.3f s  %6.1f x wc -l\n", serialize, serialize / wc);
  std::printf("  load+edits+serialize %.3f s = %.1f x wc -l\n", total, total / wc);
  std::printf("  peak RSS %.0f MB = %.2f x file (output %.1f MB, checksum %zu)\n", peak_mb,
              peak_mb / file_mb, static_cast<double>(out.size()) / (1024.0 * 1024.0), checksum);
}

// Runs step in a child process and waits for it, so that each step's peak memory is its own.
void in_child(void (*step)(std::size_t), std::size_t megabytes) {
  // Text still buffered at the fork would be copied into the child and printed twice.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) std::exit(1);
  if (child == 0) {
    step(megabytes);
    std::fflush(stdout);
    // _exit skips the exit handlers inherited from the parent and does not flush stdio, hence the
    // flush just before.
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::stoul(argv[i]));
  if (sizes.empty()) sizes = {10, 100};
  for (const std::size_t megabytes : sizes) {
    // generate holds the whole text in memory, so it gets its own child to stay out of measure's
    // peak. It must finish first, as measure reads its file.
    in_child([](std::size_t mb) { generate(file_for(mb), section_count(mb)); }, megabytes);
    in_child(measure, megabytes);
  }
  return 0;
}
