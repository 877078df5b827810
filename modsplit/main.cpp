// SPDX-License-Identifier: MIT
// modsplit: splits a bundle file into module sources and writes "$exec.bat".
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "split.h"
#include "textstream.h"
#include "version.h"

int main(int argc, char** argv) {
  textstream::set_binary_mode(stdin);
  textstream::set_binary_mode(stdout);
  textstream::set_binary_mode(stderr);
  if (std::optional<std::string> unusable = textstream::build_error()) {
    textstream::write_text(stderr, *unusable);
    return 1;
  }
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::optional<modsplit::Options> options = modsplit::parse_command_line(args);
  if (!options) {
    textstream::write_text(stderr, modsplit::kUsage);
    return 1;
  }
  switch (options->action) {
    case modsplit::Action::ShowUsage:
      return textstream::write_text(stdout, modsplit::kUsage) ? 0 : 1;
    case modsplit::Action::ShowVersion:
      return dostools::write_version(stdout, "modsplit") ? 0 : 1;
    case modsplit::Action::Split:
      break;
  }
  modsplit::Failure failure = modsplit::run_split(*options);
  if (failure != modsplit::Failure::Ok) {
    textstream::write_text(stderr, modsplit::failure_message(failure));
    return 1;
  }
  return 0;
}
