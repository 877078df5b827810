// SPDX-License-Identifier: MIT
// The filter's state between blocks, and the steps of it that are taken out
// of line. Both the baseline's code and the filter's kernels for each
// instruction set see it, so it holds types and declarations only: what
// allocates (the digits of a binary constant, a directive's name) is done in
// the baseline's code, through the functions below.
#ifndef DOSTOOLS_SRCFILTER_FILTER_STATE_H
#define DOSTOOLS_SRCFILTER_FILTER_STATE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "charset.h"
#include "charset_forms.h"
#include "scan.h"

namespace srcfilter {

enum class State : std::uint8_t {
  Text,           // ordinary source text
  Slash,          // a '/' read in text, not yet written
  Zero,           // a '0' that begins a number written, b or B may follow
  Binary,         // reading the digits of a binary constant (the b is held)
  BinaryQuote,    // a '\'' after them, held: a separator, or not
  NumberQuote,    // a '\'' after a digit or letter of a number, held: a separator (dropped), or a constant's start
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
  // The charset is one that nobody chose: watch whether the whole input is
  // well-formed UTF-8, or EUC-JP, beyond ASCII, for the warning that such a
  // source had backslashes doubled as Shift_JIS. Only with Shift_JIS, the one
  // charset that doubles them.
  bool watch_utf8 = false;
};

// How many lines a warning that may come once per line names one by one;
// beyond them only their number is kept, so that memory stays flat.
inline constexpr std::size_t kNotedLines = 100;

// The lines where something happened: the first kNotedLines, and how many in
// all. Plain data: the kernels of every instruction set write it.
struct NotedLines {
  std::uint64_t count = 0;
  std::uint64_t first[kNotedLines] = {};

  void add(std::uint64_t line) {
    if (count < kNotedLines) first[count] = line;
    ++count;
  }
};

// What the line after a line comment that ends in a backslash holds, while
// it is not yet known: only blanks so far, or blanks and a '/'.
enum class Continuation : std::uint8_t { None, Blanks, Slash };

// The directives whose operand is a header name, which is copied as it stands.
inline constexpr std::array<std::string_view, 3> kIncludeNames = {"include", "include_next", "import"};

// A binary constant of more digits than this is written as read: no compiler
// has integers that wide, and its digits are never all held.
inline constexpr std::size_t kMaxBinaryDigits = 4096;

struct FilterState {
  explicit FilterState(FilterOptions with = {}, const Scanner& using_scanner = best_scanner());

  FilterOptions options;
  const Scanner* scanner;  // the spans of plain copying; every scanner gives the same bytes
  BlockFn filter;          // the scanner's filter for these options, chosen once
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
  std::uint64_t line = 1;          // the line of the next block's first byte, counted from 1
  std::uint64_t comment_line = 0;  // where the open block comment's outermost "/*" stands
  std::size_t digit_count = 0;     // of the binary constant being read
  std::string digits;              // its digits as read, without their separators
  // The open line comment's text so far: its last byte that is no blank is a
  // backslash that no lead byte took as its second; it ends in a lead byte
  // that the next byte may pair with (Shift_JIS only).
  bool comment_backslash = false;
  bool comment_lead_open = false;
  // After a line comment that ends in a backslash: what its next line holds
  // so far, and that line's number; 0 while the comment's line end is in the
  // block being filtered, at continued_at, and the number not yet counted.
  Continuation continuation = Continuation::None;
  std::uint64_t continued_line = 0;
  std::size_t continued_at = 0;
  NotedLines joined_lines;          // lines that C99 would join to a line comment before them
  NotedLines bare_binaries;         // lines of a "0b" with no digit, written 0x00
  bool comment_nested = false;      // the open block comment holds an inner "/*"
  std::uint64_t doubled = 0;        // backslashes doubled after a lead byte
  std::uint64_t first_doubled = 0;  // the line of the first
  // The line of the first change that a C89 compiler needs (0 while none).
  // Found in the block being filtered, it is kLineToCount, and its place is
  // first_change_at; so are the bare "0b" noted from bare_binaries.first
  // [bare_counted] on. The kernel counts their lines at the block's end
  // (count_places), so that no step in its loop counts lines for them.
  std::uint64_t first_change = 0;
  std::size_t first_change_at = 0;
  std::uint64_t bare_counted = 0;
  // Set by end_binary for the step that called it: the constant was
  // converted (changed), and had no digit (bare_binary).
  bool changed = false;
  bool bare_binary = false;
  charset::CharsetWatch watch;
  std::string directive;  // the name of the directive being read (short names only)
};

// The first change's line while it is a place in the block being filtered.
inline constexpr std::uint64_t kLineToCount = ~std::uint64_t{0};

// A change that a C89 compiler needs stands at in[i] of the block being
// filtered; only the first counts.
inline void note_change_at(FilterState& st, std::size_t i) {
  if (st.first_change == 0) {
    st.first_change = kLineToCount;
    st.first_change_at = i;
  }
}

// Where a step of the filter left off: the next input byte and the end of
// what it wrote.
struct Step {
  std::size_t i;
  char* o;
};

// The steps that hold bytes (filter.cc). After a '#' that begins a line, at
// in[i]: the blanks and directive name that follow it in this block, and an
// include line's header name up to its opening quote or '<'.
Step begin_directive(FilterState& state, const unsigned char* in, std::size_t i, std::size_t n, char* out);
// One step in Binary, BinaryQuote or Directive, at in[i] (i < n).
Step holding_step(FilterState& state, const unsigned char* in, std::size_t i, std::size_t n, char* out);
// After "0b" or "0B": room for the constant's digits, and the Binary state;
// false when there is no memory for them (state.out_of_memory is set).
bool begin_binary(FilterState& state, unsigned char mark);

}  // namespace srcfilter

#endif  // DOSTOOLS_SRCFILTER_FILTER_STATE_H
