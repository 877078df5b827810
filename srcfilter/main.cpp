// srcfilter: a pre-pass over C source, standard input to standard output.
#include <cstdio>
#include <string_view>

#include "filter.h"
#include "textstream.h"

int main(int argc, char** argv) {
  textstream::set_binary_mode(stdin);
  textstream::set_binary_mode(stdout);
  textstream::set_binary_mode(stderr);
  srcfilter::FilterOptions options;
  // Callers may pass arguments of their own: every one but ours is ignored.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--no-nest") options.nest = false;
  }
  textstream::write_text(stderr, srcfilter::kBanner);
  textstream::TextReader in(stdin, false);
  textstream::TextWriter out(stdout, false);
  switch (srcfilter::run_filter(in, out, options)) {
    case srcfilter::RunResult::Ok:
      return 0;
    case srcfilter::RunResult::ReadError:
      textstream::write_text(stderr, srcfilter::kReadFailed);
      return 1;
    case srcfilter::RunResult::WriteError:
      textstream::write_text(stderr, srcfilter::kWriteFailed);
      return 1;
  }
  return 1;
}
