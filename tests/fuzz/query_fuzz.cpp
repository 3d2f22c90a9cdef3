// Loads any bytes both ways that a query can load a file: as one text, through the loader's two
// steps, and streamed from the file a block at a time, keeping only the lines of the sections the
// query reads. Then checks what a user of --get relies on:
//   - the stream hands out exactly the lines of the text, whatever the size of its blocks, and its
//     watch sees every byte once, in stretches that end at a line break or at the end;
//   - where the streamed load keeps its document, the text loads as one text too;
//   - every query prints the same from both documents, in every format, or fails the same way.
// Input layout: one byte of ini options, one byte for the block size of the stream, then the text.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/promise.hpp"
#include "ini/failures.hpp"
#include "ini/line_source.hpp"
#include "ini/line_syntax.hpp"
#include "ini/text.hpp"
#include "input/file_stream.hpp"
#include "input/locked_file.hpp"
#include "query/printers.hpp"
#include "state/output_sink.hpp"
#include "state/run_state.hpp"

namespace {

using brevaki::Format;
using brevaki::IniDocument;
using brevaki::KeptLines;
using brevaki::NameCase;
using brevaki::RunState;

using brevaki::fuzz::check;

// The file the stream reads: one per process, rewritten for every input.
const std::string& file_path() {
  static const std::string path = "/tmp/brevaki-query-fuzz-" + std::to_string(::getpid()) + ".ini";
  return path;
}

void write_file(const std::string& text) {
  const int fd = ::open(file_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  check(fd >= 0, "the test file opens");
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    check(n > 0, "the test file is written");
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// The stream, over blocks of `block_size` bytes, hands out the lines a text buffer does.
void check_stream(const std::string& text, std::size_t block_size) {
  const int fd = ::open(file_path().c_str(), O_RDONLY | O_CLOEXEC);
  check(fd >= 0, "the test file opens for reading");
  std::string watched;
  brevaki::FileStream stream(
      fd, "f",
      [&](std::string_view stretch) {
        check(!stretch.empty(), "a stretch is not empty");
        check(watched.size() + stretch.size() == text.size() || stretch.back() == '\n' ||
                  stretch.back() == '\r',
              "a stretch ends at a line break or at the end");
        watched += stretch;
      },
      block_size);
  brevaki::TextBuffer buffer(std::make_shared<const std::string>(text));
  for (;;) {
    const std::string_view streamed = stream.readline();
    const std::string_view expected = buffer.readline();
    check(streamed == expected, "the stream hands out the text's lines");
    if (expected.empty()) break;
  }
  check(watched == text, "the watch sees every byte once");
  ::close(fd);
}

// The whole text loaded as a run that does not stream loads it.
std::optional<IniDocument> load_whole(RunState& state, const std::string& text,
                                      NameCase name_case) {
  if (brevaki::text::invalid_utf8_offset(text)) return std::nullopt;
  state.data = std::make_shared<const std::string>(text);
  try {
    return state.load_text(name_case);
  } catch (const brevaki::ParseError&) {
    return std::nullopt;
  }
}

struct Query {
  Format format;
  std::optional<std::string> section;
  std::optional<std::string> param;
};

std::unique_ptr<brevaki::Print> printer_for(Format format, brevaki::OutputSink& out) {
  switch (format) {
    case Format::ini:
      return std::make_unique<brevaki::PrintIni>(out);
    case Format::lines:
      return std::make_unique<brevaki::PrintLines>(out);
    case Format::json:
      return std::make_unique<brevaki::PrintJson>(out);
    default:
      return std::make_unique<brevaki::Print>(out);
  }
}

// What the query prints, or how it fails.
std::string answer(RunState& state, IniDocument& document, const Query& query) {
  brevaki::StringSink out;
  state.printer = printer_for(query.format, out);
  state.format = query.format;
  state.section = query.section;
  state.param = query.param;
  state.document.emplace(std::move(document));
  std::string result;
  try {
    state.command_get();
    result = out.text();
  } catch (const brevaki::SectionNotFound& failure) {
    result = out.text() + "\nsection not found: " + failure.section;
  } catch (const brevaki::ParamNotFound&) {
    result = out.text() + "\nparameter not found";
  }
  document = std::move(*state.document);
  state.document.reset();
  return result;
}

// The names a query may ask for: a few fixed ones, and the first section and parameter names that
// the text spells, so that queries find something in most inputs.
std::vector<std::string> section_words(const std::string& text) {
  std::vector<std::string> words = {"s", "DEFAULT", "t"};
  const std::size_t open = text.find('[');
  const std::size_t close = open == std::string::npos ? open : text.find(']', open);
  if (close != std::string::npos && text.find('\n', open) > close) {
    words.push_back(text.substr(open + 1, close - open - 1));
  }
  return words;
}

std::vector<std::string> param_words(const std::string& text) {
  std::vector<std::string> words = {"k", "n"};
  const std::size_t delimiter = brevaki::line_syntax::find_delimiter(text);
  if (delimiter != std::string::npos) {
    const std::size_t start = text.find_last_of("\r\n", delimiter);
    words.emplace_back(brevaki::text::trim(
        std::string_view(text).substr(start == std::string::npos ? 0 : start + 1,
                                      delimiter - (start == std::string::npos ? 0 : start + 1))));
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t options = data[0];
  const std::size_t block_size = 1 + data[1] % 64;
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  write_file(text);
  check_stream(text, block_size);

  // One load of the whole text for each way of comparing names, and one streamed load for each
  // choice of lines to keep: what a query keeps depends only on the section it names.
  const std::vector<std::string> sections = section_words(text);
  const std::vector<std::string> params = param_words(text);
  // A listing of every parameter keeps every line, which the whole text holds as cheaply: it is
  // never streamed.
  std::vector<KeptLines> choices = {KeptLines{.all = false, .sections = {}}};
  // A query of one section knows no other, as the program's does.
  for (const std::string& section : sections) {
    choices.push_back(KeptLines{.all = false, .sections = {section}, .other_sections = false});
  }
  const auto queries_keeping = [&](const KeptLines& kept, NameCase name_case) {
    std::vector<Query> queries;
    for (const Format format : {Format::plain, Format::ini, Format::lines, Format::json}) {
      if (kept.sections.empty()) {
        if (name_case == NameCase::preserve && (format == Format::plain || format == Format::ini)) {
          queries.push_back({format, std::nullopt, std::nullopt});
        }
      } else if (name_case == NameCase::preserve) {
        queries.push_back({format, kept.sections.front(), std::nullopt});
      } else {
        for (const std::string& param : params) {
          queries.push_back({format, kept.sections.front(), param});
        }
      }
    }
    return queries;
  };

  // As the program folds parameter names for a value, and keeps them as written for a listing.
  for (const NameCase name_case : {NameCase::fold, NameCase::preserve}) {
    RunState whole;
    whole.mode = brevaki::Mode::get;
    whole.ini_options.ignoreindent = (options & 1U) != 0;
    std::optional<IniDocument> from_text;
    bool text_loaded = false;
    for (const KeptLines& kept : choices) {
      const std::vector<Query> queries = queries_keeping(kept, name_case);
      if (queries.empty()) continue;
      RunState streamed;
      streamed.mode = brevaki::Mode::get;
      streamed.ini_options = whole.ini_options;
      streamed.locked_file = std::make_shared<brevaki::LockedFile>(file_path(), brevaki::Mode::get,
                                                                   brevaki::LockedFile::Create::no,
                                                                   brevaki::LockedFile::Writes::no);
      streamed.kept_lines = kept;
      std::optional<IniDocument> from_stream = streamed.parse_streamed(name_case);
      streamed.locked_file.reset();
      if (!from_stream) continue;  // the whole text is loaded instead, as for any run
      if (!text_loaded) {
        from_text = load_whole(whole, text, name_case);
        text_loaded = true;
      }
      check(from_text.has_value(), "a text that streams loads as one text");
      for (const Query& query : queries) {
        check(answer(streamed, *from_stream, query) == answer(whole, *from_text, query),
              "a query prints the same from the streamed document");
      }
    }
  }
  return 0;
}
