// SPDX-License-Identifier: MIT
// modsplit: splits a bundle file into module sources and writes "$exec.bat".
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host_file_system.h"
#include "host_names.h"
#include "options.h"
#include "process.h"
#include "split.h"
#include "textstream.h"
#include "version.h"

namespace {

// The command line read, what it asks for done, and the outcome reported:
// the exit status.
int run(std::span<const std::string_view> args) {
  modsplit::CommandLine parsed = modsplit::parse_command_line(args, std::getenv(charset::kVariable));
  if (!parsed.options) {
    textstream::write_text(stderr, modsplit::describe(parsed.error) + std::string(modsplit::kUsage));
    return 1;
  }
  const modsplit::Options& options = *parsed.options;
  switch (options.action) {
    case modsplit::Action::ShowUsage:
      return dostools::write_requested(stdout, modsplit::kUsage) ? 0 : 1;
    case modsplit::Action::ShowVersion:
      return dostools::write_version(stdout, "modsplit") ? 0 : 1;
    case modsplit::Action::Split:
      break;
  }
  // DOSTOOLS_SIMD names a build that cannot run: said before any other output.
  if (std::optional<std::string> unusable = textstream::build_error()) {
    textstream::write_text(stderr, *unusable);
    return 1;
  }
  std::string ignored;
  for (const std::string& warning : parsed.warnings) ignored += warning + "\n";
  textstream::write_text(stderr, ignored);
  modsplit::RunOutcome result;
  {
    // A signal is noted; the run's next file operation fails, and the run
    // undoes what it began.
    process::InterruptHandlers interrupts(process::Interrupts::Usual);
    modsplit::HostFileSystem files;
    result = modsplit::run_split(options, files);
  }
  // Interrupted: what was half-done is undone; the program ends as the
  // signal ends it, without a message.
  if (int signal = process::caught_interrupt(); signal != 0) process::end_by_interrupt(signal);
  textstream::write_text(stderr, modsplit::describe(result));
  return result.problem ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  process::start_up();
  // On Windows the names come from the system's UTF-16 command line.
  std::vector<std::string> arguments = host_names::arguments(argc, argv);
  std::vector<std::string_view> args(arguments.begin(), arguments.end());
  return run(args);
}
