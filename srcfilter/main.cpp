// SPDX-License-Identifier: MIT
// srcfilter: a pre-pass over C source, a file or standard input to standard
// output or a file.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "block_io.h"
#include "charset.h"
#include "filter.h"
#include "host_names.h"
#include "options.h"
#include "output_file.h"
#include "standard_descriptors.h"
#include "textstream.h"
#include "tree_run.h"
#include "version.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr std::string_view kBanner =
    "Quelvo ver 1.12PP   (pre-processer)\n"
    "C source pre-pass: line comments, binary constants, Shift_JIS backslashes.\n";
constexpr std::string_view kWriteFailed = "Can't write output.\n";
constexpr std::string_view kReadFailed = "Can't read input.\n";
constexpr std::string_view kNoMemory = "No enough memory.\n";
constexpr std::string_view kNestHint =
    "srcfilter: note: comments nest, so each \"/*\" inside a comment needs its own \"*/\";"
    " with --no-nest a comment ends at its first \"*/\"\n";

constexpr std::string_view kStandardInput = "standard input";
constexpr std::string_view kStandardOutput = "standard output";

// Writes a message to standard error as text (LF as CR LF), a line at a
// time, without taking memory: it also reports that there is none.
void say(std::string_view text) {
  // After a signal, what a thread has to say is the signal's doing.
  srcfilter::end_if_interrupted();
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    std::fwrite(line.data(), 1, line.size(), stderr);
    if (lf == std::string_view::npos) break;
    std::fwrite("\r\n", 1, 2, stderr);
    text.remove_prefix(lf + 1);
  }
  std::fflush(stderr);
}

// The fixed message's second line: which file, and the system's reason.
void say_why(std::string_view name, int error) {
  if (error == 0) return;
  std::string line = "srcfilter: ";
  line += name;
  line += ": ";
  line += std::strerror(error);
  line += '\n';
  say(line);
}

// The warnings of a run that read its input to the end, in their order,
// each line begun with `lead` ("srcfilter: ", or with a file's name in a
// tree run).
std::string warnings(const srcfilter::Findings& found, const std::string& lead, bool nest) {
  std::string text;
  if (found.end_mark_line) {
    text += lead + "warning: the input ends at a 0x1A byte on line " + std::to_string(*found.end_mark_line) +
            "; the bytes after it were not read\n";
  }
  // Each of the first lines named, then how many more.
  auto each_line = [&](const srcfilter::NotedLines& noted, std::string_view what, std::string_view more) {
    for (std::uint64_t k = 0; k < noted.count && k < srcfilter::kNotedLines; ++k) {
      text += lead + "warning: line " + std::to_string(noted.first[k]) + ": " + std::string(what) + "\n";
    }
    if (noted.count > srcfilter::kNotedLines) {
      text += lead + "warning: " + std::to_string(noted.count - srcfilter::kNotedLines) + " more " +
              std::string(more) + "\n";
    }
  };
  each_line(found.joined_lines,
            "the line comment before it ends in a backslash; C99 would continue it onto this line, this filter "
            "does not",
            "line comments end in a backslash");
  each_line(found.bare_binaries, "'0b' with no binary digit after it became 0x00",
            "'0b' with no binary digit after them became 0x00");
  if (found.unclosed_comment_line) {
    text += lead + "warning: comment opened on line " + std::to_string(*found.unclosed_comment_line) +
            " is not closed\n";
    // Only an inner "/*" makes nesting matter.
    if (nest && found.unclosed_comment_nested) text += kNestHint;
  }
  // A backslash doubled in text of another charset; the two cannot both hold.
  auto doubled_in = [&](std::string_view charset, std::string_view option) {
    text += lead + "warning: the input reads as " + std::string(charset) + ", but " +
            std::to_string(found.doubled) + (found.doubled == 1 ? " backslash was" : " backslashes were") +
            " doubled as Shift_JIS (the first on line " + std::to_string(found.first_doubled_line) + "); for " +
            std::string(charset) + " sources use " + std::string(option) + "\n";
  };
  if (found.reads_as_utf8 && found.doubled > 0) doubled_in("UTF-8", "--charset=utf-8");
  if (found.reads_as_euc_jp && found.doubled > 0) doubled_in("EUC-JP", "--charset=single-byte");
  return text;
}

bool is_standard(const std::optional<std::string>& name) { return !name || *name == "-"; }

int run(const srcfilter::Options& options) {
  const std::string_view in_name = is_standard(options.input) ? kStandardInput : *options.input;
  const std::string_view out_name = is_standard(options.output) ? kStandardOutput : *options.output;
  if (!options.quiet) say(kBanner);

  int in_fd = 0;
  if (!is_standard(options.input)) {
    // A name of a standard stream that was closed reads as the closed stream would.
    int error = EBADF;
    if (!host_names::names_closed_standard_descriptor(options.input_path)) {
      in_fd = host_names::open_descriptor(options.input_path, O_RDONLY);
      error = errno;
    } else {
      in_fd = -1;
    }
    if (in_fd < 0) {
      say(kReadFailed);
      say_why(in_name, error);
      return 1;
    }
  }
  // Where the system allows: fewer wake-ups when either end is a pipe, with
  // a larger pipe and larger blocks.
  const std::size_t in_block = textstream::enlarge_pipe(in_fd) ? textstream::kPipeBlockSize
                                                               : textstream::kBlockSize;
  // The input is closed before the output takes its place, which some
  // hosts refuse while it is open.
  std::optional<textstream::TextReader> in(std::in_place, in_fd, in_fd != 0, in_block);

  std::optional<srcfilter::OutputFile> file;
  int out_fd = 1;
  if (!is_standard(options.output)) {
    srcfilter::remove_on_interrupt();
    file.emplace(options.output_path);
    srcfilter::OutputFile::Created created = file->create(in_fd);
    if (created.fd < 0) {
      say(kWriteFailed);
      say_why(out_name, created.error);
      return 1;
    }
    out_fd = created.fd;
  }
  const std::size_t out_block = textstream::enlarge_pipe(out_fd) ? textstream::kPipeBlockSize
                                                                 : textstream::kBlockSize;
  textstream::TextWriter out(out_fd, out_fd != 1, out_block);

  srcfilter::RunReport report = srcfilter::run_filter(*in, out, options.filter);
  in.reset();
  bool written = out.close();
  if (report.result == srcfilter::RunResult::WriteError || !written) {
    say(kWriteFailed);
    say_why(out_name, report.result == srcfilter::RunResult::WriteError ? report.error : out.error());
    return 1;
  }
  if (report.result == srcfilter::RunResult::ReadError) {
    say(kReadFailed);
    say_why(in_name, report.error);
    return 1;
  }
  if (report.result == srcfilter::RunResult::OutOfMemory) {
    say(kNoMemory);
    return 1;
  }
  if (file) {
    if (int error = file->commit(); error != 0) {
      say(kWriteFailed);
      say_why(out_name, error);
      return 1;
    }
  }
  say(warnings(report.findings, "srcfilter: ", options.filter.nest));
  return 0;
}

bool stderr_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

// What one file of a tree run gives, its lines together: why it was not
// filtered, or its warning.
std::string tree_file_messages(const std::string& input, const srcfilter::Placement& placement,
                               const srcfilter::FileReport& report, const srcfilter::Options& options) {
  std::string text;
  auto add_why = [&text](std::string_view name, int error) {
    if (error == 0) return;
    text += "srcfilter: ";
    text += name;
    text += ": ";
    text += std::strerror(error);
    text += '\n';
  };
  switch (report.result) {
    case srcfilter::FileResult::Refused:
      text = "srcfilter: " + input + ": not filtered: ";
      switch (placement.refusal) {
        case srcfilter::Refusal::ParentPart:
          text += "a '..' part leads out of the output directory\n";
          break;
        case srcfilter::Refusal::StandardInput:
          text += "standard input has no name in the output directory\n";
          break;
        case srcfilter::Refusal::Twice:
          text += "'" + options.inputs[placement.first] + "' names the same output\n";
          break;
        case srcfilter::Refusal::None:
          break;
      }
      break;
    case srcfilter::FileResult::ReadFailed:
      text = kReadFailed;
      add_why(input, report.error);
      break;
    case srcfilter::FileResult::WriteFailed:
      text = kWriteFailed;
      add_why(placement.output, report.error);
      break;
    case srcfilter::FileResult::OutOfMemory:  // the run's own message follows
      break;
    case srcfilter::FileResult::Filtered:
      text = warnings(report.findings, "srcfilter: " + input + ": ", options.filter.nest);
      break;
  }
  return text;
}

// -d: every operand into the output directory, the messages of each file in
// operand order.
int run_tree(const srcfilter::Options& options) {
  if (!options.quiet) say(kBanner);
  // The files are found by their host names; messages give them as given.
  srcfilter::TreeOptions tree{options.filter, options.output_dir_path, options.input_paths, options.jobs,
                              !options.quiet && stderr_is_terminal()};
  srcfilter::TreeSink sink;
  sink.report = [&options](std::size_t k, const srcfilter::Placement& placement,
                           const srcfilter::FileReport& report) {
    say(tree_file_messages(options.inputs[k], placement, report, options));
  };
  sink.progress = [](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  };
  srcfilter::TreeOutcome outcome = srcfilter::run_tree(tree, sink);
  if (outcome.out_of_memory) {
    say(kNoMemory);
    return 1;
  }
  return outcome.failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  host_names::keep_standard_descriptors();
  block_io::fail_writes_past_size_limit();
  textstream::set_binary_mode(stdin);
  textstream::set_binary_mode(stdout);
  textstream::set_binary_mode(stderr);
  try {
    // getopt_long reads the arguments as host names: on Windows those of the
    // UTF-16 command line, so that no name goes through the ANSI code page.
    std::vector<std::string> args = host_names::arguments(argc, argv);
    static char program_name[] = "srcfilter";
    std::vector<char*> words{argc > 0 ? argv[0] : program_name};
    for (std::string& arg : args) words.push_back(arg.data());
    srcfilter::CommandLine parsed = srcfilter::parse_command_line(static_cast<int>(words.size()), words.data(),
                                                                  std::getenv(charset::kVariable));
    for (const std::string& warning : parsed.warnings) say(warning + "\n");
    switch (parsed.action) {
      case srcfilter::Action::Help:
        return dostools::write_requested(stdout, srcfilter::kUsage) ? 0 : 1;
      case srcfilter::Action::Version:
        return dostools::write_version(stdout, "srcfilter") ? 0 : 1;
      case srcfilter::Action::Usage:
        if (!parsed.usage_reason.empty()) say("srcfilter: " + parsed.usage_reason + "\n");
        say(srcfilter::kUsage);
        return 1;
      case srcfilter::Action::BadCharset:
        say("srcfilter: " +
            charset::unknown_charset_message(parsed.unknown_charset, parsed.charset_from_variable) + "\n");
        return 1;
      case srcfilter::Action::Run:
        break;
    }
    if (std::optional<std::string> unusable = srcfilter::build_error()) {
      say(*unusable);
      return 1;
    }
    int status = parsed.options.output_dir ? run_tree(parsed.options) : run(parsed.options);
    // A signal that came as the run ended ends it, and not this status.
    srcfilter::end_if_interrupted();
    return status;
  } catch (const std::bad_alloc&) {
    say(kNoMemory);
    return 1;
  }
}
