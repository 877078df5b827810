// The source filter: line comments to block comments, binary constants to
// hexadecimal, a doubled backslash after a Shift_JIS lead byte, literals and
// nested block comments followed exactly.
//
// The filter works on decoded text (no CR, LF as the line end) block by block;
// its state carries every construct across the edge of a block, so the output
// does not depend on how the input is cut.
#ifndef DOSTOOLS_SRCFILTER_FILTER_H
#define DOSTOOLS_SRCFILTER_FILTER_H

#include <cstdint>
#include <string>
#include <string_view>

#include "textstream.h"

namespace srcfilter {

enum class State : std::uint8_t {
  Text,           // ordinary source text
  Slash,          // a '/' read in text, not yet written
  Zero,           // a '0' that begins a number written, b or B may follow
  Binary,         // reading the digits of a binary constant (the b is held)
  LineComment,    // the text of a line comment
  BlockComment,   // inside a (possibly nested) block comment
  Literal,        // inside a string or character literal
  LiteralEscape,  // after a backslash in a literal
  LiteralLead,    // after a lead byte in a literal
  TextLead,       // after a lead byte in text
};

struct FilterOptions {
  // Block comments nest. Off, a comment ends at its first "*/" and a "/*"
  // inside it is text, as in standard C.
  bool nest = true;
};

struct FilterState {
  explicit FilterState(FilterOptions with = {}) : options(with) {}

  FilterOptions options;
  State state = State::Text;
  // The last byte written in ordinary text: a '0' begins a number only when
  // this is not part of a word or number. A line end before the first byte.
  unsigned char last_text = '\n';
  // Block comment: the byte before, a counted pair's second byte seen as a blank.
  // Line comment: the last text byte written, 0 before the first.
  unsigned char prev = 0;
  unsigned char delimiter = 0;  // of the open literal
  unsigned char binary_mark = 0;  // the b or B of the binary constant being read
  std::uint64_t depth = 0;      // nesting of the open block comment
  std::string digits;           // of the binary constant being read
};

// Filters one block of input, appending the result to `out`.
void filter_block(FilterState& state, std::string_view in, std::string& out);
// Writes what the end of the input completes: a held '/', a binary constant,
// the close of a line comment. Open block comments and literals stay as read.
// The state is ready for a new input afterwards, with the same options.
void filter_end(FilterState& state, std::string& out);
// The whole input at once.
std::string filter_text(std::string_view in, FilterOptions options = {});

enum class RunResult { Ok, ReadError, WriteError };

// Streams `in` through the filter to `out`, block by block, and closes `out`.
RunResult run_filter(textstream::TextReader& in, textstream::TextWriter& out,
                     FilterOptions options = {});

inline constexpr std::string_view kBanner =
    "Quelvo ver 1.12PP   (pre-processer)\n"
    "C source pre-pass: line comments, binary constants, Shift_JIS backslashes.\n";
inline constexpr std::string_view kWriteFailed = "Can't write output.\n";
inline constexpr std::string_view kReadFailed = "Can't read input.\n";

}  // namespace srcfilter

#endif  // DOSTOOLS_SRCFILTER_FILTER_H
