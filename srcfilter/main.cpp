// SPDX-License-Identifier: MIT
// srcfilter: a pre-pass over C source, standard input to standard output.
#include <cstdio>
#include <string_view>

#include "filter.h"
#include "textstream.h"

namespace {

constexpr std::string_view kBanner =
    "Quelvo ver 1.12PP   (pre-processer)\n"
    "C source pre-pass: line comments, binary constants, Shift_JIS backslashes.\n";
constexpr std::string_view kWriteFailed = "Can't write output.\n";
constexpr std::string_view kReadFailed = "Can't read input.\n";

}  // namespace

int main(int argc, char** argv) {
  textstream::set_binary_mode(stdin);
  textstream::set_binary_mode(stdout);
  textstream::set_binary_mode(stderr);
  srcfilter::FilterOptions options;
  // Callers may pass arguments of their own: every one but ours is ignored.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--no-nest") options.nest = false;
  }
  textstream::write_text(stderr, kBanner);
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
