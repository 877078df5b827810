// SPDX-License-Identifier: MIT
// srcfilter: a pre-pass over C source, a file or standard input to standard
// output or a file, or many files into a directory.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charset.h"
#include "disk.h"
#include "file_run.h"
#include "host_names.h"
#include "messages.h"
#include "options.h"
#include "pending_files.h"
#include "process.h"
#include "scan.h"
#include "tree_run.h"
#include "version.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

constexpr std::string_view kStandardInput = "standard input";
constexpr std::string_view kStandardOutput = "standard output";

bool is_standard(const std::optional<std::string>& name) { return !name || *name == "-"; }

bool stderr_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

// The columns of the terminal on standard error; 0 when it does not say.
std::size_t stderr_width() {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) == 0) return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
#else
  struct winsize size {};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
#endif
}

srcfilter::FileRunOptions file_options(const srcfilter::Options& options) {
  srcfilter::FileRunOptions file;
  file.filter = options.filter;
  file.backup = options.backup;
  file.suffix = options.suffix;
  file.force = options.force;
  file.auto_charset = options.auto_charset;
  return file;
}

// One FILE, or standard input, to standard output or -o.
int run(const srcfilter::Options& options, srcfilter::Disk& disk) {
  srcfilter::FileJob job;
  if (!is_standard(options.input)) job.input = options.input_path;
  if (!is_standard(options.output)) {
    job.writing = srcfilter::Writing::Replace;
    job.output = options.output_path;
  }
  srcfilter::FileReport report = srcfilter::run_file(disk, job, file_options(options));
  srcfilter::ReportNames names;
  names.input = is_standard(options.input) ? kStandardInput : std::string_view(*options.input);
  names.output = is_standard(options.output) ? kStandardOutput : std::string_view(*options.output);
  names.nest = options.filter.nest;
  srcfilter::say(srcfilter::report_text(report, names));
  switch (report.result) {
    case srcfilter::FileResult::OutOfMemory:
      srcfilter::say(srcfilter::kNoMemory);
      return 1;
    case srcfilter::FileResult::Filtered:
    case srcfilter::FileResult::AlreadyFiltered:
      return 0;
    default:
      return 1;
  }
}

// Many files: -d, -i or --check, the messages of each file in operand order.
int run_many(const srcfilter::Options& options, srcfilter::Disk& disk) {
  process::keep_blocks_between_files();
  srcfilter::TreeOptions tree;
  tree.file = file_options(options);
  tree.writing = options.output_dir ? srcfilter::Writing::Tree
                 : options.in_place ? srcfilter::Writing::InPlace
                                    : srcfilter::Writing::Check;
  if (options.output_dir) tree.output_dir = options.output_dir_path;
  // The files are found by their host names; messages give them as given.
  tree.inputs = options.input_paths;
  std::vector<std::string> inputs = options.inputs;
  if (inputs.empty()) {
    // --check alone reads standard input.
    inputs.emplace_back("-");
    tree.inputs.emplace_back("-");
  }
  tree.jobs = options.jobs;
  tree.progress = !options.quiet && stderr_is_terminal();
  if (tree.progress) tree.progress_width = stderr_width();
  srcfilter::TreeSink sink;
  sink.report = [&](std::size_t k, const srcfilter::Placement& placement, const srcfilter::FileReport& report) {
    srcfilter::ReportNames names;
    const bool standard = inputs[k] == "-";
    names.input = standard && tree.writing == srcfilter::Writing::Check ? kStandardInput
                                                                        : std::string_view(inputs[k]);
    names.output = names.input;
    if (report.refusal == srcfilter::Refusal::Twice || report.refusal == srcfilter::Refusal::Again) {
      names.first = inputs[placement.first];
    }
    names.tree = true;
    names.writing = tree.writing;
    names.nest = options.filter.nest;
    srcfilter::say(srcfilter::report_text(report, names));
    if (report.result == srcfilter::FileResult::NeedsFiltering) {
      std::string line = srcfilter::check_line(report, names.input);
      dostools::write_requested(stdout, line);
    }
  };
  sink.progress = [](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  };
  srcfilter::TreeOutcome outcome = srcfilter::run_tree(disk, tree, sink);
  if (outcome.directory_error != 0) {
    srcfilter::say(srcfilter::directory_text(*options.output_dir, outcome.directory_error, outcome.unwritable));
    return 1;
  }
  if (outcome.out_of_memory) {
    srcfilter::say(srcfilter::kNoMemory);
    return 1;
  }
  if (tree.writing == srcfilter::Writing::Check) return outcome.failed ? 2 : outcome.needs_filtering ? 1 : 0;
  return outcome.failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  process::start_up();
  try {
    // getopt_long reads the arguments as host names: on Windows those of the
    // UTF-16 command line, so that no name goes through the ANSI code page.
    std::vector<std::string> args = host_names::arguments(argc, argv);
    static char program_name[] = "srcfilter";
    std::vector<char*> words{argc > 0 ? argv[0] : program_name};
    for (std::string& arg : args) words.push_back(arg.data());
    srcfilter::Environment environment{std::getenv(charset::kVariable), std::getenv("SIMPLE_BACKUP_SUFFIX")};
    srcfilter::CommandLine parsed = srcfilter::parse_command_line(static_cast<int>(words.size()), words.data(),
                                                                  environment);
    const bool answers = parsed.action == srcfilter::Action::Help || parsed.action == srcfilter::Action::Version;
    // DOSTOOLS_SIMD names a build that cannot run: said before any other
    // output, once --help and --version are answered.
    if (!answers) {
      if (std::optional<std::string> unusable = srcfilter::build_error()) {
        srcfilter::say(*unusable);
        return 1;
      }
    }
    for (const std::string& warning : parsed.warnings) srcfilter::say(warning + "\n");
    switch (parsed.action) {
      case srcfilter::Action::Help:
        return dostools::write_requested(stdout, srcfilter::kUsage) ? 0 : 1;
      case srcfilter::Action::Version:
        return dostools::write_version(stdout, "srcfilter") ? 0 : 1;
      case srcfilter::Action::Usage:
        if (!parsed.usage_reason.empty()) srcfilter::say("srcfilter: " + parsed.usage_reason + "\n");
        srcfilter::say(srcfilter::kUsage);
        return 1;
      case srcfilter::Action::BadCharset:
        srcfilter::say("srcfilter: " +
                       charset::unknown_charset_message(parsed.unknown_charset, parsed.charset_from_variable) +
                       "\n");
        return 1;
      default:
        break;
    }
    if (!parsed.options.quiet) srcfilter::say(srcfilter::kBanner);
    int status;
    {
      // A signal removes the files not yet in their place, then ends the
      // program as it would have.
      process::InterruptHandlers interrupts(process::Interrupts::AndBrokenPipe, srcfilter::remove_pending_files);
      srcfilter::HostDisk disk;
      const srcfilter::Options& options = parsed.options;
      status = options.output_dir || options.in_place || options.check ? run_many(options, disk)
                                                                       : run(options, disk);
    }
    return status;
  } catch (const std::bad_alloc&) {
    srcfilter::say(srcfilter::kNoMemory);
    return 1;
  }
}
