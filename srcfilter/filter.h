// SPDX-License-Identifier: MIT
// The source filter: line comments to block comments, binary constants to
// hexadecimal, a doubled backslash after a Shift_JIS lead byte, literals and
// block comments followed exactly.
//
// The filter works on decoded text (no CR, LF as the line end) block by block;
// its state carries every construct across the edge of a block, so the output
// does not depend on how the input is cut.
#ifndef DOSTOOLS_SRCFILTER_FILTER_H
#define DOSTOOLS_SRCFILTER_FILTER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scan.h"
#include "textstream.h"

namespace srcfilter {

enum class State : std::uint8_t {
  Text,           // ordinary source text
  Slash,          // a '/' read in text, not yet written
  Zero,           // a '0' that begins a number written, b or B may follow
  Binary,         // reading the digits of a binary constant (the b is held)
  LineComment,    // the text of a line comment
  BlockComment,   // inside a block comment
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
  explicit FilterState(FilterOptions with = {}, const Scanner& using_scanner = best_scanner())
      : options(with), scanner(&using_scanner) {}

  FilterOptions options;
  const Scanner* scanner;  // the runs of plain copying; every scanner gives the same bytes
  State state = State::Text;
  // The last byte written in ordinary text: a '0' begins a number only when
  // this is not part of a word or number. A line end before the first byte.
  unsigned char last_text = '\n';
  // The byte that a '*' or '/' read next would pair with, in a comment.
  // Block comment: the byte before, except that the second byte of a pair the
  // filter counted (an open or a close) reads as a blank, so that "/*/" does
  // not close and in "*/*" only the first pair counts; a blank right after
  // the opening "/*". Line comment: the last byte of its text written, 0
  // before the first, so "///" is not taken for a '/' after "//".
  unsigned char prev = 0;
  unsigned char delimiter = 0;    // of the open literal
  unsigned char binary_mark = 0;  // the b or B of the binary constant being read
  std::uint64_t depth = 0;        // nesting of the open block comment
  std::string digits;             // of the binary constant being read
};

// Room that filter_block needs for `n` more input bytes in this state.
std::size_t filter_bound(const FilterState& state, std::size_t n);
// Filters one block of input into `out`, which has room for
// filter_bound(state, in.size()) bytes; returns the end of what it wrote.
char* filter_block(FilterState& state, std::string_view in, char* out);
// The same, appending to `out`.
void filter_block(FilterState& state, std::string_view in, std::string& out);
// Writes what the end of the input completes: a held '/', a binary constant,
// the close of a line comment. Open block comments and literals stay as read.
// The state is ready for a new input afterwards, with the same options.
void filter_end(FilterState& state, std::string& out);
// The whole input at once.
std::string filter_text(std::string_view in, FilterOptions options = {});

enum class RunResult { Ok, ReadError, WriteError };

// Streams `in` through the filter to `out`, block by block. `out` stays open
// (its owner closes it); WriteError once any write to it has failed.
RunResult run_filter(textstream::TextReader& in, textstream::TextWriter& out,
                     FilterOptions options = {});

}  // namespace srcfilter

#endif  // DOSTOOLS_SRCFILTER_FILTER_H
