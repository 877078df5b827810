// SPDX-License-Identifier: MIT
// The filter's spans of plain copying. In every state the filter copies bytes
// unchanged until one that it has to look at; a span finds that byte and copies
// the bytes before it in the same pass, a vector register at a time. What ends
// a span is written once per state, as a StopSet, and both the vector code and
// the byte-at-a-time code for the last bytes of a block are made from it.
// Each build's table of kernels (Scanner) holds its spans and the filters
// made with them inlined, and a run takes one build's table.
#ifndef DOSTOOLS_SRCFILTER_SCAN_H
#define DOSTOOLS_SRCFILTER_SCAN_H

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace charset {
struct CharsetWatch;  // charset_forms.h
}  // namespace charset

namespace srcfilter {

// The kinds of span, one per state that copies, an index into kStopSets and
// into each scanner's table. Text, strings and character constants come
// twice: with Shift_JIS a span also stops at lead bytes; in a charset without
// them (the Plain kinds) it does not look for them at all. `Last` names the
// last one, and so gives the tables their size.
enum class SpanKind : std::size_t {
  Text,
  String,
  Char,
  LineComment,
  NestedComment,
  FlatComment,
  PlainText,
  PlainString,
  PlainChar,
  CrLfLineComment,
  Last = CrLfLineComment,
};
inline constexpr std::size_t kSpanKinds = static_cast<std::size_t>(SpanKind::Last) + 1;

struct StopSet {
  SpanKind kind;                         // the span it ends
  std::array<unsigned char, 3> bytes{};  // a span stops at any of these,
  std::size_t count = 0;
  bool lead_bytes = false;     // at any Shift_JIS lead byte,
  bool zero_before_b = false;  // at a '0' right before b or B (or before the end of the block),
  bool include_hash = false;   // at a '#' that may begin an include line: before a blank, "in" or "im",
  bool close_pair = false;     // at the '/' of "*/",
  bool open_pair = false;      // at the '*' of "/*".
};

inline constexpr std::array<StopSet, kSpanKinds> kStopSets = {{
    // Text: a comment's '/', a literal's quote (or a digit separator), a
    // lead byte, a binary constant's '0', the '#' of an include line.
    {.kind = SpanKind::Text,
     .bytes = {'/', '"', '\''},
     .count = 3,
     .lead_bytes = true,
     .zero_before_b = true,
     .include_hash = true},
    // String and character literals: their quote, an escape, the line end, a lead byte.
    {.kind = SpanKind::String, .bytes = {'"', '\\', '\n'}, .count = 3, .lead_bytes = true},
    {.kind = SpanKind::Char, .bytes = {'\'', '\\', '\n'}, .count = 3, .lead_bytes = true},
    // A line comment: its line end, and a '*' and '/' that meet (they are kept apart).
    {.kind = SpanKind::LineComment, .bytes = {'\n'}, .count = 1, .close_pair = true, .open_pair = true},
    // A block comment: its close, and with nesting an inner open.
    {.kind = SpanKind::NestedComment, .close_pair = true, .open_pair = true},
    {.kind = SpanKind::FlatComment, .close_pair = true},
    // The same three without lead bytes.
    {.kind = SpanKind::PlainText,
     .bytes = {'/', '"', '\''},
     .count = 3,
     .zero_before_b = true,
     .include_hash = true},
    {.kind = SpanKind::PlainString, .bytes = {'"', '\\', '\n'}, .count = 3},
    {.kind = SpanKind::PlainChar, .bytes = {'\'', '\\', '\n'}, .count = 3},
    // A line comment in CR LF text: it ends before the CR of its line end.
    {.kind = SpanKind::CrLfLineComment, .bytes = {'\r'}, .count = 1, .close_pair = true, .open_pair = true},
}};

constexpr bool each_stop_set_at_its_kind() {
  for (std::size_t k = 0; k < kStopSets.size(); ++k) {
    if (static_cast<std::size_t>(kStopSets[k].kind) != k) return false;
  }
  return true;
}
static_assert(each_stop_set_at_its_kind(), "kStopSets lists each SpanKind once, in the enum's order");

constexpr const StopSet& stop_set(SpanKind kind) { return kStopSets[static_cast<std::size_t>(kind)]; }

// Room that a span may write past the bytes it copies.
inline constexpr std::size_t kSpanSlack = 64;

// Copies in[i, stop) to `out` (and may write up to kSpanSlack bytes past
// them) and returns `stop`, where it stopped: a stop byte, or n. The copied
// bytes end at out + (stop - i). `before` is the byte that the pairs take to
// stand before in[i]: it need not be in[i - 1], since the filter treats the
// second byte of a pair it counted as a blank. A span counts no lines: the
// filter counts a block's line ends in one pass of its own.
using SpanFn = std::size_t (*)(const unsigned char* in, std::size_t i, std::size_t n, char* out,
                               unsigned char before);

struct FilterState;
// Filters in[0, n) into `out` (see filter_block in filter.h); `crlf`: the
// block is clean CR LF text, filtered as it stands; `line_ends`: the LF bytes
// of the block, when the reader counted them, or else kUncounted.
inline constexpr std::size_t kUncounted = ~std::size_t{0};
using BlockFn = char* (*)(FilterState& state, const unsigned char* in, std::size_t n, char* out, bool crlf,
                          std::size_t line_ends);
// Where the filter for a charset with or without lead bytes, and for block
// comments that nest or not, stands in a scanner's table.
constexpr std::size_t filter_index(bool lead_bytes, bool nest) {
  return (lead_bytes ? std::size_t{2} : 0) + (nest ? std::size_t{1} : 0);
}

// Checks in[0, n) as the next bytes of UTF-8 and of EUC-JP text (see
// charset_forms.h).
using WatchFn = void (*)(charset::CharsetWatch& watch, const unsigned char* in, std::size_t n);
// The number of line ends (LF bytes) in in[0, n).
using LineCountFn = std::size_t (*)(const unsigned char* in, std::size_t n);

struct Scanner {
  const char* name;
  std::array<SpanFn, kSpanKinds> spans;  // by SpanKind, made from the enum (scan_kernels.h)
  // The filter with this scanner's spans inlined, by filter_index (filter_kernels.h).
  std::array<BlockFn, 4> filters;
  WatchFn watch_charsets;  // a register at a time (filter_kernels.h)
  LineCountFn count_line_ends;
};

// The scanner that the filter uses, chosen at the first call: the one that
// DOSTOOLS_SIMD names, or else the fastest that this processor runs.
const Scanner& best_scanner();
// When DOSTOOLS_SIMD names a build that cannot run (for the scanners or the
// text streams), the message that says so.
std::optional<std::string> build_error();
// Every scanner that this processor runs, the portable one first.
std::span<const Scanner* const> scanners();

}  // namespace srcfilter

#endif  // DOSTOOLS_SRCFILTER_SCAN_H
