#include "cli/brevaki.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <system_error>

#include "ini/failures.hpp"
#include "input/locked_file.hpp"
#include "output/text_pieces.hpp"
#include "state/output_sink.hpp"
#include "state/process.hpp"

namespace brevaki {

namespace {

// Reports a failure on standard error and returns its exit status. Whatever earlier --get
// operations printed still reaches standard output: a later step's failure does not take it back.
int report(std::string_view message, int status = 1) {
  error(message);
  standard_output().flush_quietly();
  return status;
}

// Buffered output for a reader that has gone must vanish quietly instead of failing again.
void discard_standard_output() {
  if (file_is_closed(STDOUT_FILENO)) return;
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return;
  std::ignore = ::dup2(null_fd, STDOUT_FILENO);
  std::ignore = ::close(null_fd);
}

void report_interrupt(int signal_number) {
  constexpr std::string_view message = "brevaki: interrupted\n";
  std::ignore = ::write(STDERR_FILENO, message.data(), message.size());
  std::signal(signal_number, SIG_DFL);
  std::ignore = std::raise(signal_number);
}

// What the queries read: the lines of the sections they name, and DEFAULT's, which every section
// inherits; a listing of every parameter reads every section's. Naming the sections reads only
// their headers, and only such a query asks about sections it does not name.
KeptLines lines_read_by(const std::vector<Operation>& operations, Format format) {
  KeptLines kept{.all = false, .sections = {}, .other_sections = false};
  for (const Operation& operation : operations) {
    if (operation.section) {
      kept.sections.push_back(*operation.section);
    } else if (format == Format::lines || format == Format::sh || format == Format::json) {
      return {};
    } else {
      kept.other_sections = true;
    }
  }
  return kept;
}

// Every parse failure names its input in front, as the other failures of a file do: "a.ini: line
// 3: ...", "standard input: line 1: ...".
std::string parse_error_message(const std::string& file, const ParseError& failure) {
  return (file == "-" ? std::string("standard input") : file) + ": " + failure.what();
}

}  // namespace

Brevaki::Brevaki(int argc, char** argv) : Brevaki(std::vector<std::string>(argv, argv + argc)) {}

Brevaki::Brevaki(std::vector<std::string> arguments) : args(std::move(arguments)) {
  if (args.empty()) args.emplace_back("brevaki");
}

int Brevaki::run() {
  // A write to a reader that has gone must fail with EPIPE, not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  // At a terminal an interrupt is the user's own doing and ends the run silently; elsewhere it is
  // reported like any other unexpected end.
  if (file_is_closed(STDIN_FILENO) || ::isatty(STDIN_FILENO) == 0) {
    std::signal(SIGINT, report_interrupt);
  }

  // Every failure of the run is worded here, once, in this order. The lock and a file that the run
  // created are given up as the exception leaves the steps, or when this object goes.
  try {
    run_operations();
  } catch (const EarlyExit&) {
    return report("", 0);
  } catch (const UsageFailure& failure) {
    error(failure.what());
    const std::string text = usage();
    std::ignore = ::write(STDERR_FILENO, text.data(), text.size());
    return report("");
  } catch (const Fatal& failure) {
    return report(failure.what(), failure.status);
  } catch (const ParseError& failure) {
    return report(parse_error_message(*config_file, failure));
  } catch (const SectionNotFound& failure) {
    return report("Section not found: " + failure.section);
  } catch (const ParamNotFound&) {
    // The name as typed, not as the document may have folded it.
    return report("Parameter not found: " + param.value_or(""));
  } catch (const UnwritableValue& failure) {
    return report(unwritable_value_message(failure.problem, failure.value));
  } catch (const UnlistableItem& failure) {
    return report(unlistable_item_message(failure.separator, failure.item));
  } catch (const ReplaceRefused& failure) {
    return report(replace_refused_message(failure));
  } catch (const BackupRefused& failure) {
    return report(backup_refused_message(failure));
  } catch (const WriteRefused& failure) {
    return report(failure.what());
  } catch (const std::system_error& failure) {
    if (failure.code() != std::errc::broken_pipe) return report(failure.what());
    discard_standard_output();
    return report("", 0);
  } catch (const std::exception& failure) {
    return report(std::string("brevaki: unexpected failure: ") + failure.what(), 2);
  }
  return 0;
}

void Brevaki::run_operations() {
  const std::vector<Operation> operations = parse_options();

  // A run that mixes --set and --del opens the file as a --set run does, whichever comes last.
  const auto is_set = [](const Operation& operation) { return operation.mode == Mode::set; };
  if (mode == Mode::del && std::any_of(operations.begin(), operations.end(), is_set)) {
    mode = Mode::set;
  }

  // The merge input is read before the configuration file is opened and locked, and reports its
  // own parse failures: none of them is the configuration file's.
  if (mode == Mode::merge) {
    try {
      merge_input = parse_file("-", NameCase::preserve);
    } catch (const ParseError& failure) {
      throw Fatal(parse_error_message("-", failure));
    }
  }
  merge_input_loaded = loaded;

  if (mode == Mode::get) {
    const NameCase name_case = param ? NameCase::fold : NameCase::preserve;
    kept_lines = lines_read_by(operations, format);
    document = parse_file(*config_file, name_case);
    apply(operations);
  } else {
    open_file(*config_file);
    write_output(edit(read_file(*config_file), operations));
  }
  if (locked_file) locked_file->keep();

  // Flushed here, before the run reports success, so that a broken pipe shows up as a failure of
  // the run.
  if (!file_is_closed(STDOUT_FILENO)) standard_output().flush();
}

TextPieces Brevaki::edit(std::shared_ptr<const std::string> text,
                         const std::vector<Operation>& operations) {
  text_as_read = text;
  data = std::move(text);
  document = load_text(NameCase::fold);

  // A file with a "[DEFAULT]" line of its own takes merged globals under that one.
  if (mode == Mode::merge && (!existing || existing == Existing::file) &&
      !merge_input_loaded.header_in_front && !loaded.own_default_header &&
      !merge_input->section_items(default_section).empty()) {
    edits.default_header = DefaultHeaderFate::kept;
  }
  apply(operations);
  return build_output();
}

void Brevaki::apply(const std::vector<Operation>& operations) {
  for (const Operation& operation : operations) {
    set_operation(operation);
    note_default_header(operation);
    switch (mode) {
      case Mode::set:
        command_set();
        break;
      case Mode::del:
        command_del();
        break;
      case Mode::merge:
        command_merge();
        break;
      case Mode::get:
        command_get();
        break;
    }
  }
}

}  // namespace brevaki
