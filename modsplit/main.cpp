// SPDX-License-Identifier: MIT
// modsplit: splits a bundle file into module sources and writes "$exec.bat".
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "block_io.h"
#include "host_file_system.h"
#include "host_names.h"
#include "options.h"
#include "split.h"
#include "standard_descriptors.h"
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
  std::string ignored;
  for (const std::string& warning : parsed.warnings) ignored += warning + "\n";
  textstream::write_text(stderr, ignored);
  modsplit::catch_interrupts();
  modsplit::HostFileSystem files;
  modsplit::RunOutcome result = modsplit::run_split(options, files);
  // Interrupted: what was half-done is undone; the program ends as the
  // signal ends it, without a message.
  if (int signal = modsplit::caught_interrupt(); signal != 0) modsplit::end_by_interrupt(signal);
  textstream::write_text(stderr, modsplit::describe(result));
  return result.problem ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any file is opened: a module must never take the place of a
  // standard stream that the program was started without.
  host_names::keep_standard_descriptors();
  block_io::fail_writes_past_size_limit();
  textstream::set_binary_mode(stdin);
  textstream::set_binary_mode(stdout);
  textstream::set_binary_mode(stderr);
  if (std::optional<std::string> unusable = textstream::build_error()) {
    textstream::write_text(stderr, *unusable);
    return 1;
  }
  // On Windows the names come from the system's UTF-16 command line.
  std::vector<std::string> arguments = host_names::arguments(argc, argv);
  std::vector<std::string_view> args(arguments.begin(), arguments.end());
  return run(args);
}
