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

#include "filter_state.h"
#include "textstream.h"

namespace srcfilter {

using textstream::LineEnd;

// Room that filter_block needs for `n` more input bytes in this state.
std::size_t filter_bound(const FilterState& state, std::size_t n);
// Filters one block of input into `out`, which has room for
// filter_bound(state, in.size()) bytes; returns the end of what it wrote.
// `line_end` says which text the block is (see above); a CR LF block must
// not end between a CR and its LF. Allocates only at the first binary
// constant; when that fails it stops there with state.out_of_memory set,
// having written what came before.
// `survey`, what the reader saw of a CR LF block, spares the filter a pass
// of its own over the block.
char* filter_block(FilterState& state, std::string_view in, char* out, LineEnd line_end = LineEnd::Lf,
                   std::optional<textstream::Survey> survey = {});
// The same, appending to `out`.
void filter_block(FilterState& state, std::string_view in, std::string& out, LineEnd line_end = LineEnd::Lf,
                  std::optional<textstream::Survey> survey = {});
// What the filter found in the whole input that its warnings tell.
struct Findings {
  // The line where a block comment left open began; none when every one was closed.
  std::optional<std::uint64_t> unclosed_comment_line;
  // That comment held an inner "/*" (which, nested, needs its own "*/").
  bool unclosed_comment_nested = false;
  // The lines that C99 would join to the line comment before them, and so
  // read differently: that comment's last byte before its line end, blanks
  // aside, is a backslash as the charset reads it (no second byte of a
  // Shift_JIS pair), and the line holds more than blanks and a line comment.
  NotedLines joined_lines;
  // The lines of a "0b" or "0B" with no binary digit after it, written 0x00.
  NotedLines bare_binaries;
  // Backslashes doubled after a Shift_JIS lead byte, and the line of the first.
  std::uint64_t doubled = 0;
  std::uint64_t first_doubled_line = 0;
  // Watched (FilterOptions::watch_utf8), and the whole input is well-formed
  // UTF-8 with at least one character beyond ASCII.
  bool reads_as_utf8 = false;
  // Watched likewise, and the whole input is well-formed EUC-JP with at
  // least one character beyond ASCII. Text may be both (an é is C3 A9 in
  // either), but not with a backslash doubled: the byte before a doubled
  // backslash is 0x81-0x9F in UTF-8, and no EUC-JP character ends in one.
  bool reads_as_euc_jp = false;
  // The line of the first change that a C89 compiler needs: a line comment
  // converted, a binary constant converted, a digit separator dropped, a
  // backslash doubled. The blank after a block comment and the line ends do
  // not count. None when the output is the input.
  std::optional<std::uint64_t> first_change_line;
  // The line of the 0x1A that ended the input, when text follows it that
  // was not read: a byte other than 0x1A, CR and LF (run_filter only).
  std::optional<std::uint64_t> end_mark_line;
  // What shows a file that is no text (run_filter only): a NUL byte before
  // the 0x1A that ends it, or the byte order mark of UTF-16 (16) or UTF-32
  // (32) at its start.
  bool holds_nul = false;
  unsigned wide_text = 0;
  // A stream under --charset=auto (run_filter only): the line of its first
  // byte beyond ASCII, where its charset was taken, that charset, and what
  // the bytes from there on read as (UTF-8, EUC-JP as single-byte, or
  // neither as Shift_JIS).
  std::optional<std::uint64_t> charset_line;
  charset::Charset charset_taken = charset::Charset::ShiftJis;
  charset::Charset charset_read = charset::Charset::ShiftJis;
  // The bytes after the choice say another charset than the one taken.
  bool charset_contradicted() const {
    return charset_line &&
           (charset_taken == charset::Charset::Utf8 ? charset_read != charset::Charset::Utf8
                                                    : charset_read == charset::Charset::SingleByte);
  }

  // Whether any of it gives a warning.
  bool warns() const {
    return end_mark_line || joined_lines.count > 0 || bare_binaries.count > 0 || unclosed_comment_line ||
           ((reads_as_utf8 || reads_as_euc_jp) && doubled > 0) || holds_nul || wide_text != 0 ||
           charset_contradicted();
  }
};

// Writes what the end of the input completes: a held '/', a binary constant,
// the close of a line comment. Open block comments and literals stay as read.
// Returns what the input held for the warnings. The state is ready for a new
// input afterwards, with the same options.
Findings filter_end(FilterState& state, std::string& out);

enum class RunResult { Ok, ReadError, WriteError, OutOfMemory };

struct RunReport {
  RunResult result = RunResult::Ok;
  int error = 0;      // the system's error number for a failed read or write; 0 when it gave none
  Findings findings;  // of a run that read its input to the end (Ok); see filter_end
};

// Streams `in` through the filter to `out`, block by block: a clean CR LF
// block is filtered as read straight into the writer's buffer, any other is
// decoded, filtered and encoded. `out` stays open
// (its owner closes it); WriteError once any write to it has failed. Out of
// memory, what was filtered before is written.
// With `charset_at_first` (a stream under --charset=auto) the charset is
// taken at the first byte beyond ASCII, which everything before it reads
// alike in every charset: UTF-8 when that byte begins a well-formed UTF-8
// sequence, else Shift_JIS.
RunReport run_filter(textstream::TextReader& in, textstream::TextWriter& out, FilterOptions options = {},
                     bool charset_at_first = false);

// The same choice for a loop of the caller's own, at the first byte beyond
// ASCII (charset::first_beyond_ascii): the charset taken there, which
// `state` filters in from then on.
charset::Charset take_charset_at(FilterState& state, std::string_view from);

}  // namespace srcfilter

#endif  // DOSTOOLS_SRCFILTER_FILTER_H
