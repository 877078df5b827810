// SPDX-License-Identifier: MIT
// srcfilter: a pre-pass over C source, standard input to standard output.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "filter.h"
#include "textstream.h"
#include "version.h"

namespace {

constexpr std::string_view kBanner =
    "Quelvo ver 1.12PP   (pre-processer)\n"
    "C source pre-pass: line comments, binary constants, Shift_JIS backslashes.\n";
constexpr std::string_view kWriteFailed = "Can't write output.\n";
constexpr std::string_view kReadFailed = "Can't read input.\n";
constexpr std::string_view kUsage =
    "Usage: srcfilter [--no-nest] < input.c > output.c\n"
    "Rewrites C source for compilers that know only C89: line comments become\n"
    "block comments, binary constants hexadecimal, and a Shift_JIS backslash is\n"
    "doubled. Reads standard input, writes standard output, CR LF line ends.\n"
    "  --no-nest   a block comment ends at its first */, as in standard C\n"
    "  --help      show this text\n"
    "  --version   show the version\n";

}  // namespace

int main(int argc, char** argv) {
  textstream::set_binary_mode(stdin);
  textstream::set_binary_mode(stdout);
  textstream::set_binary_mode(stderr);
  srcfilter::FilterOptions options;
  // Callers may pass arguments of their own: every one but ours is ignored.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    if (arg == "--help") return textstream::write_text(stdout, kUsage) ? 0 : 1;
    if (arg == "--version") return dostools::write_version(stdout, "srcfilter") ? 0 : 1;
    if (arg == "--no-nest") options.nest = false;
  }
  if (std::optional<std::string> unusable = srcfilter::build_error()) {
    textstream::write_text(stderr, *unusable);
    return 1;
  }
  textstream::write_text(stderr, kBanner);
  textstream::enlarge_pipe(stdin);  // where the system allows: fewer wake-ups
  textstream::enlarge_pipe(stdout);
  textstream::TextReader in(stdin, false);
  textstream::TextWriter out(stdout, false);
  srcfilter::RunResult result = srcfilter::run_filter(in, out, options);
  bool written = out.close();
  if (result == srcfilter::RunResult::WriteError || !written) {
    textstream::write_text(stderr, kWriteFailed);
    return 1;
  }
  if (result == srcfilter::RunResult::ReadError) {
    textstream::write_text(stderr, kReadFailed);
    return 1;
  }
  return 0;
}
