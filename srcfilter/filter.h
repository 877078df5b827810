// SPDX-License-Identifier: MIT
// The source filter: line comments to block comments, binary constants to
// hexadecimal, a doubled backslash after a Shift_JIS lead byte, literals,
// header names and block comments followed exactly.
//
// The filter works block by block, on decoded text (no CR, LF as the line
// end) or on clean CR LF text as it was read (each CR right before an LF,
// each LF right after a CR), which it filters as it stands: the output of a
// CR LF block is what decoding, filtering and encoding it would give. Its
// state carries every construct across the edge of a block, whichever line
// end each block has, so the output does not depend on how the input is cut.
#ifndef DOSTOOLS_SRCFILTER_FILTER_H
#define DOSTOOLS_SRCFILTER_FILTER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "charset.h"
#include "scan.h"
#include "textstream.h"

namespace srcfilter {

enum class State : std::uint8_t {
  Text,           // ordinary source text
  Slash,          // a '/' read in text, not yet written
  Zero,           // a '0' that begins a number written, b or B may follow
  Binary,         // reading the digits of a binary constant (the b is held)
  BinaryQuote,    // a '\'' after them, held: a separator, or not
  NumberQuote,    // a '\'' after a digit or letter of a number written: a separator, or a constant's start
  Directive,      // after a '#' that begins a line: blanks and the directive's name
  HeaderName,     // the header name of an include line, copied as it stands
  LineComment,    // the text of a line comment
  BlockComment,   // inside a block comment
  Literal,        // inside a string or character literal
  LiteralEscape,  // after a backslash in a literal
  LiteralLead,    // after a lead byte in a literal
  TextLead,       // after a lead byte in text
};

// What the last byte written in ordinary text belongs to.
enum class Word : std::uint8_t {
  None,    // no word: a '0' here begins a number
  Name,    // an identifier, or a word that begins with '.', '_' or '$'
  Number,  // a number that began with a digit
};

struct FilterOptions {
  // Block comments nest. Off, a comment ends at its first "*/" and a "/*"
  // inside it is text, as in standard C.
  bool nest = true;
  // Shift_JIS pairs a lead byte with a valid second byte; the other charsets
  // have no pairs, and no backslash is doubled.
  charset::Charset charset = charset::Charset::ShiftJis;
};

// The directives whose operand is a header name, which is copied as it stands.
inline constexpr std::array<std::string_view, 3> kIncludeNames = {"include", "include_next", "import"};

// A binary constant of more digits than this is written as read: no compiler
// has integers that wide, and its digits are never all held.
inline constexpr std::size_t kMaxBinaryDigits = 4096;

struct FilterState {
  explicit FilterState(FilterOptions with = {}, const Scanner& using_scanner = best_scanner());

  FilterOptions options;
  const Scanner* scanner;  // the spans of plain copying; every scanner gives the same bytes
  // The spans for this charset, chosen once.
  SpanFn text_span;
  SpanFn string_span;
  SpanFn char_span;
  SpanFn comment_span;
  State state = State::Text;
  // The last byte written in ordinary text, and the word it belongs to. A
  // line end before the first byte.
  unsigned char last_text = '\n';
  Word word = Word::None;
  // Only blanks were written in text since the last line end: a '#' here
  // begins a directive.
  bool line_start = true;
  // The byte that a '*' or '/' read next would pair with, in a comment.
  // Block comment: the byte before, except that the second byte of a pair the
  // filter counted (an open or a close) reads as a blank, so that "/*/" does
  // not close and in "*/*" only the first pair counts; a blank right after
  // the opening "/*". Line comment: the last byte of its text written, 0
  // before the first, so "///" is not taken for a '/' after "//".
  unsigned char prev = 0;
  unsigned char delimiter = 0;     // of the open literal, or '"' or '>' of a header name
  unsigned char binary_mark = 0;   // the b or B of the binary constant being read
  bool name_done = false;          // a directive's name has ended at a blank
  bool out_of_memory = false;      // filter_block stopped: no room for a binary constant's digits
  std::uint64_t depth = 0;         // nesting of the open block comment
  std::uint64_t line = 1;          // the line being read, counted from 1
  std::uint64_t comment_line = 0;  // where the open block comment's outermost "/*" stands
  std::size_t digit_count = 0;     // of the binary constant being read
  std::string digits;              // its digits and separators, as read
  std::string directive;           // the name of the directive being read (short names only)
};

using textstream::LineEnd;

// Room that filter_block needs for `n` more input bytes in this state.
std::size_t filter_bound(const FilterState& state, std::size_t n);
// Filters one block of input into `out`, which has room for
// filter_bound(state, in.size()) bytes; returns the end of what it wrote.
// `line_end` says which text the block is (see above); a CR LF block must
// not end between a CR and its LF. Allocates only at the first binary
// constant; when that fails it stops there with state.out_of_memory set,
// having written what came before.
char* filter_block(FilterState& state, std::string_view in, char* out, LineEnd line_end = LineEnd::Lf);
// The same, appending to `out`.
void filter_block(FilterState& state, std::string_view in, std::string& out, LineEnd line_end = LineEnd::Lf);
// Writes what the end of the input completes: a held '/', a binary constant,
// the close of a line comment. Open block comments and literals stay as read;
// returns the line where a block comment left open began, none when every
// one was closed. The state is ready for a new input afterwards, with the
// same options.
std::optional<std::uint64_t> filter_end(FilterState& state, std::string& out);
// The whole input at once.
std::string filter_text(std::string_view in, FilterOptions options = {});

enum class RunResult { Ok, ReadError, WriteError, OutOfMemory };

struct RunReport {
  RunResult result = RunResult::Ok;
  int error = 0;  // the system's error number for a failed read or write; 0 when it gave none
  std::optional<std::uint64_t> unclosed_comment_line;  // see filter_end
};

// Streams `in` through the filter to `out`, block by block: a clean CR LF
// block is filtered as read straight into the writer's buffer, any other is
// decoded, filtered and encoded. `out` stays open
// (its owner closes it); WriteError once any write to it has failed. Out of
// memory, what was filtered before is written.
RunReport run_filter(textstream::TextReader& in, textstream::TextWriter& out, FilterOptions options = {});

}  // namespace srcfilter

#endif  // DOSTOOLS_SRCFILTER_FILTER_H
