// SPDX-License-Identifier: MIT
// The filter's state machine over one block, written once and built for each
// vector backend, with that backend's spans (scan_kernels.h) inlined: a stop
// costs no call, and the position and the output stay in registers. Included
// by the translation unit of each instruction set. The steps that allocate
// are taken out of line, in the baseline's code (filter_state.h).
#ifndef DOSTOOLS_SRCFILTER_FILTER_KERNELS_H
#define DOSTOOLS_SRCFILTER_FILTER_KERNELS_H

#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

#include "filter_state.h"
#include "scan_kernels.h"
#include "shift_jis.h"

// A step that is rare, kept out of the filter's loop so that the loop's
// values stay in registers.
#if defined(_MSC_VER) && !defined(__clang__)
#define DOSTOOLS_RARE __declspec(noinline)
#else
#define DOSTOOLS_RARE [[gnu::noinline, gnu::cold]]
#endif

namespace srcfilter::kernels {
namespace {

constexpr bool is_word_byte(unsigned c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '.';
}

constexpr bool is_alnum(unsigned c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

constexpr bool is_digit(unsigned c) { return c >= '0' && c <= '9'; }

constexpr bool is_blank(unsigned c) { return c == ' ' || c == '\t'; }

using ByteTable = std::array<bool, 256>;

template <typename Pred>
constexpr ByteTable make_table(Pred pred) {
  ByteTable table{};
  for (unsigned c = 0; c < 256; ++c) table[c] = pred(c);
  return table;
}

constexpr ByteTable kWord = make_table([](unsigned c) { return is_word_byte(c); });

inline char* put(char* o, const unsigned char* bytes, std::size_t n) {
  std::memcpy(o, bytes, n);
  return o + n;
}

// The closing "*/" of a line comment, kept from joining a '/' before it.
inline char* close_line_comment(unsigned char prev, char* o) {
  if (prev == '/') *o++ = ' ';
  *o++ = '*';
  *o++ = '/';
  return o;
}

// After ordinary text in[i, stop) has been copied: the last byte, the word it
// belongs to and whether only blanks stand before it on its line. Only the
// end of the span is looked at: its last word, or its last blanks.
inline void note_text(FilterState& st, const unsigned char* in, std::size_t i, std::size_t stop) {
  unsigned char last = in[stop - 1];
  st.last_text = last;
  std::size_t k = stop - 1;
  if (kWord[last]) {
    while (k > i && kWord[in[k - 1]]) --k;
    // A word that begins inside the span, or right at its start after no word.
    if (k > i || st.word == Word::None) st.word = is_digit(in[k]) ? Word::Number : Word::Name;
    st.line_start = false;
    return;
  }
  st.word = Word::None;
  if (last == '\n') {
    st.line_start = true;
  } else if (is_blank(last)) {
    while (k > i && is_blank(in[k - 1])) --k;
    if (k > i) st.line_start = in[k - 1] == '\n';
  } else {
    st.line_start = false;
  }
}

// Back to ordinary text after `last`, a byte that is no part of a word.
inline void to_text(FilterState& st, unsigned char last) {
  st.last_text = last;
  st.word = Word::None;
  st.line_start = false;
  st.state = State::Text;
}

// After a '/' in text, at the byte `c` after it: a line comment, a block
// comment, or else an operator, written alone. True when `c` was taken.
inline bool after_slash(FilterState& st, unsigned char c, char*& o) {
  if (c == '/' || c == '*') {
    *o++ = '/';
    *o++ = '*';
    if (c == '/') {
      st.prev = 0;
      st.comment_backslash = false;
      st.comment_lead_open = false;
      st.state = State::LineComment;
    } else {
      st.prev = ' ';
      st.depth = 1;
      st.comment_nested = false;
      st.state = State::BlockComment;
    }
    return true;
  }
  *o++ = '/';  // an operator: the next byte is looked at as text
  to_text(st, '/');
  return false;
}

// The byte `c` after a backslash in a literal, written: false when it is the
// CR of a CR LF line end, whose LF is escaped with it.
inline bool ends_escape(unsigned char c, bool crlf) { return c != '\r' || !crlf; }

// Where the registers of the spans end in a block, worked out once for it:
// for spans that read one register, and one register and a byte.
struct RegisterEnds {
  std::size_t one;
  std::size_t one_and_a_byte;
};

// The spans of backend V, called directly, so that they are inlined.
template <class V>
struct DirectSpans {
  static RegisterEnds ends(std::size_t n) {
    return {registers_end(n, V::kWidth), registers_end(n, V::kWidth + 1)};
  }
  template <SpanKind kKind>
  DOSTOOLS_SPAN_INLINE static std::size_t span(const FilterState&, const RegisterEnds& ends,
                                               const unsigned char* in, std::size_t i, std::size_t n, char* out,
                                               unsigned char before) {
    constexpr bool kOneAndAByte = V::kWidth < kReach<V, kKind>;
    return copy_span_to<V, kKind>(in, i, n, kOneAndAByte ? ends.one_and_a_byte : ends.one, out, before);
  }
  static std::size_t line_ends(const FilterState&, const unsigned char* in, std::size_t n) {
    return count_line_ends<V>(in, n);
  }
};

// The spans of the state's scanner, through its table: a scanner that a
// test has changed is followed as it stands.
struct TableSpans {
  static RegisterEnds ends(std::size_t) { return {}; }
  template <SpanKind kKind>
  static std::size_t span(const FilterState& st, const RegisterEnds&, const unsigned char* in, std::size_t i,
                          std::size_t n, char* out, unsigned char before) {
    return st.scanner->spans[static_cast<std::size_t>(kKind)](in, i, n, out, before);
  }
  static std::size_t line_ends(const FilterState& st, const unsigned char* in, std::size_t n) {
    return st.scanner->count_line_ends(in, n);
  }
};

// The line of a byte of the block, counted only when a warning may name it:
// the line ends up to it are counted once, from where the last count ended.
// The line after the block comes from the reader's count when it made one,
// and else from the rest of the block's, counted at its end.
template <class Spans>
struct LineCount {
  const unsigned char* in;
  std::size_t n;
  std::size_t total;           // the block's line ends, or kUncounted
  std::uint64_t first;         // the line of in[0]
  std::size_t counted = 0;     // in[0, counted) is counted
  std::uint64_t line = first;  // the line of in[counted]

  std::uint64_t at(const FilterState& st, std::size_t i) {
    assert(i >= counted);
    line += Spans::line_ends(st, in + counted, i - counted);
    counted = i;
    return line;
  }
  // The line of in[i], a place that is most often near the end: counted back
  // from the end when the block's line ends are known.
  std::uint64_t near_end(const FilterState& st, std::size_t i) {
    if (total == kUncounted) return at(st, i);
    return first + total - Spans::line_ends(st, in + i, n - i);
  }
  // The line of in[n], the first byte after the block.
  std::uint64_t after(const FilterState& st) { return total == kUncounted ? at(st, n) : first + total; }
};

// The rare steps below name a line without the block's LineCount, which
// stays the loop's alone: a step that takes it, even one out of line, costs
// the loop registers, and so time on every block. They count the line of
// in[i] from the block's start (st.line, the line of in[0] until the block
// ends), and seldom: the first change once in a whole input, a bare "0b" or
// a joined line only while it is among the kNotedLines that are named.

// The line of in[i], counted from the block's start.
template <class Spans>
std::uint64_t line_of(const FilterState& st, const unsigned char* in, std::size_t i) {
  return st.line + Spans::line_ends(st, in, i);
}

// The lines of the places that the block noted (FilterState::first_change),
// counted at its end.
template <class Spans>
DOSTOOLS_RARE void count_places(FilterState& st, const unsigned char* in) {
  if (st.first_change == kLineToCount) st.first_change = line_of<Spans>(st, in, st.first_change_at);
  NotedLines& bare = st.bare_binaries;
  const std::uint64_t noted = bare.count < kNotedLines ? bare.count : kNotedLines;
  std::size_t at = 0;  // the places come in order: each count goes on from the one before
  std::uint64_t line = st.line;
  for (; st.bare_counted < noted; ++st.bare_counted) {
    std::uint64_t& k = bare.first[st.bare_counted];
    line += Spans::line_ends(st, in + at, k - at);
    at = static_cast<std::size_t>(k);
    k = line;
  }
}

// Once per block: whether it noted a place whose line is still to count.
template <class Spans>
inline void count_places_if_any(FilterState& st, const unsigned char* in) {
  const bool bare = st.bare_counted < st.bare_binaries.count && st.bare_counted < kNotedLines;
  if (st.first_change == kLineToCount || bare) [[unlikely]] {
    count_places<Spans>(st, in);
  }
}

// Whether the byte at in[to], after the line comment's text in[from, to), is
// the second byte of a Shift_JIS pair. Lead bytes are second bytes too, so a
// run of them pairs off from its first: the byte after the run is a second
// byte when the run is odd, counting the run that the text before `from`
// ended in (comment_lead_open) when it reaches `from`.
inline bool follows_open_lead(const FilterState& st, const unsigned char* in, std::size_t from, std::size_t to) {
  std::size_t k = to;
  while (k > from && shift_jis::is_lead_byte(in[k - 1])) --k;
  bool open = ((to - k) & 1) != 0;
  if (k == from && st.comment_lead_open) open = !open;
  return open;
}

// After the line comment's text in[from, to) has been written: whether its
// last byte that is no blank is a backslash as the charset reads it (with
// Shift_JIS, no second byte of a pair), and, when kCarry (the block ends in
// the comment), whether it ends in a lead byte that the next block's first
// byte may pair with. Only the end of the text is looked at.
template <bool kPairs, bool kCarry>
inline void note_comment_tail(FilterState& st, const unsigned char* in, std::size_t from, std::size_t to) {
  std::size_t k = to;
  while (k > from && is_blank(in[k - 1])) --k;
  if (k == from) {
    if (kPairs && kCarry && to > from) st.comment_lead_open = false;  // blanks only: no lead byte stays open
    return;
  }
  const unsigned char last = in[k - 1];
  st.comment_backslash = last == '\\' && !(kPairs && follows_open_lead(st, in, from, k - 1));
  if constexpr (kPairs && kCarry) {
    st.comment_lead_open = k == to && shift_jis::is_lead_byte(last) && !follows_open_lead(st, in, from, k - 1);
  }
}

// The line after a line comment that ended in a backslash changes the
// program in C99: noted. Its number is counted only when it is named; while
// the line comment's line end is in this block, it stands as a place
// (continued_at, with continued_line 0).
template <class Spans>
void note_joined(FilterState& st, const unsigned char* in) {
  std::uint64_t line = 0;
  if (st.joined_lines.count < kNotedLines) {
    line = st.continued_line != 0 ? st.continued_line : line_of<Spans>(st, in, st.continued_at) + 1;
  }
  st.joined_lines.add(line);
}

// Looks at in[j, n), the line after a line comment that ended in a
// backslash, as far as it takes to tell what C99 would join to that comment:
// blanks and another line comment, or a blank line, change nothing; anything
// else changes the program, and the line is noted. What the block leaves
// open waits for the next one (st.continuation); the text is only looked at.
template <class Spans>
DOSTOOLS_RARE void watch_continuation(FilterState& st, const unsigned char* in, std::size_t j, std::size_t n,
                                      bool crlf) {
  for (; j < n; ++j) {
    const unsigned char c = in[j];
    if (st.continuation == Continuation::Slash) {
      if (c != '/') note_joined<Spans>(st, in);
      st.continuation = Continuation::None;
      return;
    }
    if (is_blank(c)) continue;
    if (c == '/') {
      st.continuation = Continuation::Slash;
      continue;
    }
    if (c != '\n' && !(crlf && c == '\r')) note_joined<Spans>(st, in);
    st.continuation = Continuation::None;
    return;
  }
  // Still open at the end of the block: the line is counted now, while
  // st.line is this block's.
  if (st.continued_line == 0) st.continued_line = line_of<Spans>(st, in, st.continued_at) + 1;
}

// After a line comment that ends in a backslash, at its line end in[i]:
// what the next line holds, as far as this block tells.
template <class Spans>
DOSTOOLS_RARE void begin_continuation(FilterState& st, const unsigned char* in, std::size_t i, std::size_t n,
                                      bool crlf) {
  st.continued_at = i;
  st.continued_line = 0;
  st.continuation = Continuation::Blanks;
  // In CR LF text the LF of the line end is in the block too.
  assert(in[i] == '\n' || (crlf && i + 1 < n && in[i + 1] == '\n'));
  watch_continuation<Spans>(st, in, i + (in[i] == '\r' ? 2 : 1), n, crlf);
}

// Filters in[0, n) into `o`; see filter_block (filter.h). kPairs: the
// charset has lead bytes; kNest: block comments nest.
template <class Spans, bool kPairs, bool kNest>
char* filter_with(FilterState& st, const unsigned char* p, std::size_t n, char* o, bool crlf,
                  std::size_t line_ends) {
  constexpr SpanKind kText = kPairs ? SpanKind::Text : SpanKind::PlainText;
  constexpr SpanKind kString = kPairs ? SpanKind::String : SpanKind::PlainString;
  constexpr SpanKind kChar = kPairs ? SpanKind::Char : SpanKind::PlainChar;
  constexpr SpanKind kComment = kNest ? SpanKind::NestedComment : SpanKind::FlatComment;
  // In CR LF text the CR of a line end is copied like any byte in every
  // state, and the LF after it is the line end; only the two states that
  // look for a line end and take what stands before it treat the CR as part
  // of it: a line comment ends before it, and an escape takes both bytes.
  std::size_t i = 0;
  LineCount<Spans> lines{p, n, line_ends, st.line};
  const RegisterEnds ends = Spans::ends(n);
  // Where the block comment that this block opened last begins: its line is
  // counted at the end of the block, if it is still open there.
  constexpr std::size_t kNoComment = ~std::size_t{0};
  std::size_t comment_at = kNoComment;
  // The line after a line comment that ended in a backslash, still open.
  if (st.continuation != Continuation::None) [[unlikely]]
    watch_continuation<Spans>(st, p, 0, n, crlf);
  // The common ways between text, block comments and literals go straight
  // to the next state's case (the labels), without the switch.
  while (i < n) {
    switch (st.state) {
      case State::Text: {
      text:
        const std::size_t start = i;
        std::size_t stop = Spans::template span<kText>(st, ends, p, i, n, o, 0);
        o += stop - i;
        i = stop;
        if (i == n) {
          if (i > start) note_text(st, p, start, i);
          break;
        }
        unsigned char c = p[i++];
        if (c == '/') {
          // Written with what follows it; when the block ends first, held.
          if (i == n) {
            st.state = State::Slash;
          } else if (after_slash(st, p[i], o)) {
            ++i;
            if (st.state == State::BlockComment) {
              comment_at = i - 1;
              if (i < n) goto block_comment;
            } else {
              note_change_at(st, i);  // a line comment converted
            }
          }
          break;
        }
        // Only a '0', a quote and a '#' look at the text before them; after
        // the other stops a construct begins that sets it anew.
        if ((c == '0' || c == '\'' || c == '#') && i - 1 > start) note_text(st, p, start, i - 1);
        if (c == '\'' && st.word == Word::Number && is_alnum(st.last_text)) {
          st.state = State::NumberQuote;  // held: the byte after it decides
          break;
        }
        *o++ = static_cast<char>(c);
        if (c == '0') {
          if (st.word == Word::None) {
            st.word = Word::Number;
            st.state = State::Zero;
          }
          st.last_text = '0';
          st.line_start = false;
        } else if (c == '"' || c == '\'') {
          st.delimiter = c;
          st.word = Word::None;
          st.line_start = false;
          st.state = State::Literal;
          if (i < n) goto literal;
        } else if (c == '#') {  // one that may begin an include line
          bool directive = st.line_start;
          to_text(st, c);
          if (!directive) break;
          Step step = begin_directive(st, p, i, n, o);
          i = step.i;
          o = step.o;
        } else {
          // Only a lead byte is left: a stop byte with no case above fails here.
          assert(shift_jis::is_lead_byte(c) && "a text span stopped at a byte that the filter has no case for");
          to_text(st, c);
          st.state = State::TextLead;
        }
        break;
      }
      case State::Slash: {
        if (after_slash(st, p[i], o)) {
          if (st.state == State::BlockComment) {
            comment_at = i;
          } else {
            note_change_at(st, i);
          }
          ++i;
        }
        break;
      }
      case State::Zero: {
        unsigned char c = p[i];
        if (c == 'b' || c == 'B') {
          if (!begin_binary(st, c)) {
            count_places_if_any<Spans>(st, p);
            st.line = lines.at(st, i);
            return o;
          }
          ++i;
        } else {
          st.state = State::Text;  // the byte is looked at as text
        }
        break;
      }
      case State::Binary:
      case State::BinaryQuote:
      case State::Directive: {
        Step step = holding_step(st, p, i, n, o);
        i = step.i;
        o = step.o;
        break;
      }
      case State::NumberQuote: {
        // Before a digit or letter the '\'' separates digits, and is dropped:
        // a C89 compiler has no separators. Before any other byte it begins a
        // character constant. The number goes on with the byte after it.
        if (is_alnum(p[i])) {
          st.state = State::Text;
          note_change_at(st, i);
        } else {
          *o++ = '\'';
          st.delimiter = '\'';
          st.word = Word::None;
          st.line_start = false;
          st.state = State::Literal;
        }
        break;
      }
      case State::HeaderName: {
        // Copied as it stands up to its closing quote or '>', or to the line end.
        std::size_t start = i;
        while (i < n && p[i] != st.delimiter && p[i] != '\n') ++i;
        o = put(o, p + start, i - start);
        if (i == n) break;
        if (p[i] == st.delimiter) {
          *o++ = static_cast<char>(p[i++]);
          to_text(st, st.delimiter);
        } else {
          to_text(st, i > start ? p[i - 1] : st.last_text);
        }
        break;
      }
      case State::LineComment: {
        std::size_t stop = crlf ? Spans::template span<SpanKind::CrLfLineComment>(st, ends, p, i, n, o, st.prev)
                                : Spans::template span<SpanKind::LineComment>(st, ends, p, i, n, o, st.prev);
        if (stop > i) st.prev = p[stop - 1];
        o += stop - i;
        if (stop == n) {
          note_comment_tail<kPairs, true>(st, p, i, n);
          i = n;
          break;
        }
        unsigned char c = p[stop];
        if (c == '\n' || c == '\r') {  // the line end itself is written as text
          // A backslash before it, blanks aside, would continue the comment
          // in C99: onto the next line, whose bytes tell whether that matters.
          note_comment_tail<kPairs, false>(st, p, i, stop);
          i = stop;
          if (st.comment_backslash) [[unlikely]]
            begin_continuation<Spans>(st, p, i, n, crlf);
          o = close_line_comment(st.prev, o);
          to_text(st, '/');
          break;
        }
        // A '*' and a '/' that meet in the text are kept apart, so that the
        // comment neither ends early nor opens a nested one.
        assert((c == '*' || c == '/') &&
               "a line comment's span stopped at a byte that the filter has no case for");
        i = stop + 1;
        *o++ = ' ';
        *o++ = static_cast<char>(c);
        st.prev = c;
        st.comment_backslash = false;
        st.comment_lead_open = false;
        break;
      }
      case State::BlockComment: {
      block_comment:
        std::size_t stop = Spans::template span<kComment>(st, ends, p, i, n, o, st.prev);
        if (stop > i) st.prev = p[stop - 1];
        o += stop - i;
        i = stop;
        if (i == n) break;
        unsigned char c = p[i++];  // the second byte of a pair
        assert((c == '*' || c == '/') && "a comment's span stopped at a byte that the filter has no case for");
        *o++ = static_cast<char>(c);
        if (c == '/') {
          if (--st.depth == 0) {
            *o++ = ' ';
            to_text(st, ' ');
            if (i < n) goto text;
            break;
          }
        } else {
          ++st.depth;
          st.comment_nested = true;
        }
        st.prev = ' ';
        break;
      }
      case State::Literal: {
      literal:
        // An escape is taken here, and the literal goes on, without leaving
        // the state; only what ends the block or the literal leaves it.
        for (;;) {
          std::size_t stop = st.delimiter == '"' ? Spans::template span<kString>(st, ends, p, i, n, o, 0)
                                                 : Spans::template span<kChar>(st, ends, p, i, n, o, 0);
          o += stop - i;
          i = stop;
          if (i == n) break;
          unsigned char c = p[i++];
          *o++ = static_cast<char>(c);
          if (c == '\\') {
            bool escaped = false;
            while (!escaped && i < n) {
              unsigned char e = p[i++];
              *o++ = static_cast<char>(e);
              escaped = ends_escape(e, crlf);
            }
            if (escaped) continue;
            st.state = State::LiteralEscape;
            break;
          }
          // A line end that no backslash escapes ends the literal, as in
          // every C compiler: one stray quote cannot swap text and literals
          // for the rest of the file.
          if (c == st.delimiter) {
            to_text(st, c);
            if (i < n) goto text;
          } else if (c == '\n') {
            to_text(st, c);
            st.line_start = true;
          } else {
            assert(shift_jis::is_lead_byte(c) &&
                   "a literal's span stopped at a byte that the filter has no case for");
            st.state = State::LiteralLead;
          }
          break;
        }
        break;
      }
      case State::LiteralEscape: {
        unsigned char c = p[i++];
        *o++ = static_cast<char>(c);
        if (ends_escape(c, crlf)) st.state = State::Literal;
        break;
      }
      case State::LiteralLead:
      case State::TextLead: {
        // A lead byte pairs only with a valid second byte; before any other
        // it stands alone, and that byte is looked at by the ordinary rules.
        unsigned char c = p[i];
        if (shift_jis::is_second_byte(c)) {
          ++i;
          *o++ = static_cast<char>(c);
          if (c == '\\') {
            *o++ = '\\';
            if (st.doubled++ == 0) {
              st.first_doubled = lines.at(st, i);
              if (st.first_change == 0) st.first_change = st.first_doubled;
            }
          }
          if (st.state == State::TextLead) {
            // A second byte that can be part of a word is one, as the
            // compiler after the filter, which reads plain bytes, sees it.
            st.last_text = c;
            st.word = kWord[c] ? Word::Name : Word::None;
          }
        }
        st.state = st.state == State::TextLead ? State::Text : State::Literal;
        break;
      }
    }
  }
  if (comment_at != kNoComment && st.state == State::BlockComment)
    st.comment_line = lines.near_end(st, comment_at);
  count_places_if_any<Spans>(st, p);
  st.line = lines.after(st);
  return o;
}

// Checks in[0, n) as the next bytes of UTF-8 text and of EUC-JP text, and
// stops watching each at the first byte that breaks its form. Between
// characters ASCII, the common text, costs one test for eight registers,
// whose bytes are ORed first, for both: only a register with a byte above
// 0x7F is looked at byte by byte, and a character that runs past it is
// followed on.
template <class V>
void watch_charsets(charset::CharsetWatch& w, const unsigned char* in, std::size_t n) {
  constexpr std::size_t W = V::kWidth;
  std::size_t i = 0;
  while (i < n && w.on()) {
    if (w.between()) {
      while (n - i >= 8 * W) {
        auto a = V::either(V::either(V::load(in + i), V::load(in + i + W)),
                           V::either(V::load(in + i + 2 * W), V::load(in + i + 3 * W)));
        auto b = V::either(V::either(V::load(in + i + 4 * W), V::load(in + i + 5 * W)),
                           V::either(V::load(in + i + 6 * W), V::load(in + i + 7 * W)));
        if (V::mask(V::either(a, b)) != 0) break;
        i += 8 * W;
      }
      while (n - i >= W && V::mask(V::load(in + i)) == 0) i += W;
    }
    const std::size_t end = n - i > W ? i + W : n;
    for (; (i < end || !w.between()) && i < n && w.on(); ++i) {
      if (w.utf8.on) charset::utf8_step(w.utf8, in[i]);
      if (w.euc_jp.on) charset::euc_jp_step(w.euc_jp, in[i]);
    }
  }
}

// The filters of one scanner, by filter_index.
template <class Spans>
constexpr std::array<BlockFn, 4> filters_of() {
  return {&filter_with<Spans, false, false>, &filter_with<Spans, false, true>, &filter_with<Spans, true, false>,
          &filter_with<Spans, true, true>};
}

// A scanner's table, one span per SpanKind, made from the enum: entry k is
// the span of kind k, so the table cannot fall out of step with kStopSets.
template <class V, std::size_t... k>
constexpr Scanner scanner_of(std::index_sequence<k...>) {
  return {V::kName,
          {&copy_span<V, static_cast<SpanKind>(k)>...},
          filters_of<DirectSpans<V>>(),
          &watch_charsets<V>,
          &count_line_ends<V>};
}

template <class V>
constexpr Scanner scanner_for() {
  return scanner_of<V>(std::make_index_sequence<kSpanKinds>());
}

}  // namespace
}  // namespace srcfilter::kernels

#endif  // DOSTOOLS_SRCFILTER_FILTER_KERNELS_H
