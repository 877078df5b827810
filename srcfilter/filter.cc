// SPDX-License-Identifier: MIT
#include "filter.h"

#include <array>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>

#include "shift_jis.h"

namespace srcfilter {
namespace {

using shift_jis::is_second_byte;

constexpr bool is_word_byte(unsigned c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '.';
}

constexpr bool is_alnum(unsigned c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

constexpr bool is_digit(unsigned c) { return c >= '0' && c <= '9'; }

constexpr bool is_blank(unsigned c) { return c == ' ' || c == '\t'; }

// A byte of a directive's name.
constexpr bool is_name_byte(unsigned c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

using ByteTable = std::array<bool, 256>;

template <typename Pred>
constexpr ByteTable make_table(Pred pred) {
  ByteTable table{};
  for (unsigned c = 0; c < 256; ++c) table[c] = pred(c);
  return table;
}

constexpr ByteTable kWord = make_table([](unsigned c) { return is_word_byte(c); });
// Bytes that make the digits before them an invalid binary constant: another
// digit, a letter that is not an integer suffix, or a byte that joins a word.
constexpr ByteTable kBadBinaryEnd = make_table([](unsigned c) {
  return is_word_byte(c) && c != '0' && c != '1' && c != 'u' && c != 'U' && c != 'l' && c != 'L';
});

constexpr std::size_t longest_include_name() {
  std::size_t longest = 0;
  for (std::string_view name : kIncludeNames) longest = name.size() > longest ? name.size() : longest;
  return longest;
}
constexpr std::size_t kLongestIncludeName = longest_include_name();

// A text span stops at a '#' only before "in" or "im" (scan_kernels.h).
constexpr bool spans_stop_before_each_include_name() {
  for (std::string_view name : kIncludeNames) {
    if (!name.starts_with("in") && !name.starts_with("im")) return false;
  }
  return true;
}
static_assert(spans_stop_before_each_include_name(), "a text span stops at the '#' of every include line");

bool names_header(std::string_view directive) {
  for (std::string_view name : kIncludeNames) {
    if (directive == name) return true;
  }
  return false;
}

// The width in hexadecimal digits of a constant of `n` binary digits: two for
// up to 8, four for up to 16, one for every four beyond that.
constexpr std::size_t hex_width(std::size_t n) { return n <= 8 ? 2 : n <= 16 ? 4 : (n + 3) / 4; }

// "x" and the value of `count` binary digits, read past their separators, in
// lower-case hexadecimal.
char* write_hex(const std::string& digits, std::size_t count, char* o) {
  std::size_t width = hex_width(count);
  std::size_t pad = width * 4 - count;  // leading zero bits
  *o++ = 'x';
  for (std::size_t z = pad / 4; z > 0; --z) *o++ = '0';
  std::size_t bits = pad % 4;  // of the nibble being made, zeros so far
  unsigned nibble = 0;
  for (char d : digits) {
    if (d == '\'') continue;
    nibble = (nibble << 1) | (d == '1' ? 1u : 0u);
    if (++bits == 4) {
      *o++ = "0123456789abcdef"[nibble];
      nibble = 0;
      bits = 0;
    }
  }
  return o;
}

char* put(char* o, std::string_view bytes) {
  std::memcpy(o, bytes.data(), bytes.size());
  return o + bytes.size();
}

// The binary constant as read: its mark, digits and separators ('0' is out).
char* write_as_read(const FilterState& st, char* o) {
  *o++ = static_cast<char>(st.binary_mark);
  return put(o, st.digits);
}

// The closing "*/" of a line comment, kept from joining a '/' before it.
char* close_line_comment(const FilterState& st, char* o) {
  if (st.prev == '/') *o++ = ' ';
  *o++ = '*';
  *o++ = '/';
  return o;
}

// After ordinary text in[i, stop) has been copied: the last byte, the word it
// belongs to and whether only blanks stand before it on its line. Only the
// end of the span is looked at: its last word, or its last blanks.
void note_text(FilterState& st, const unsigned char* in, std::size_t i, std::size_t stop) {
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
void to_text(FilterState& st, unsigned char last) {
  st.last_text = last;
  st.word = Word::None;
  st.line_start = false;
  st.state = State::Text;
}

// The end of a binary constant before byte `c` (or the end of the input).
char* end_binary(FilterState& st, bool invalid, char* o) {
  o = invalid ? write_as_read(st, o) : write_hex(st.digits, st.digit_count, o);
  st.last_text = static_cast<unsigned char>(o[-1]);
  st.word = Word::Number;
  st.line_start = false;
  st.state = State::Text;
  return o;
}

}  // namespace

FilterState::FilterState(FilterOptions with, const Scanner& using_scanner)
    : options(with), scanner(&using_scanner) {
  auto span = [&](SpanKind kind) { return scanner->spans[static_cast<std::size_t>(kind)]; };
  bool pairs = charset::has_lead_bytes(options.charset);
  text_span = span(pairs ? SpanKind::Text : SpanKind::PlainText);
  string_span = span(pairs ? SpanKind::String : SpanKind::PlainString);
  char_span = span(pairs ? SpanKind::Char : SpanKind::PlainChar);
  comment_span = span(options.nest ? SpanKind::NestedComment : SpanKind::FlatComment);
}

std::size_t filter_bound(const FilterState& st, std::size_t n) {
  // No input byte writes more than two; the end of a held construct (a line
  // comment's close, a binary constant's digits) adds its own.
  return 2 * n + st.digits.size() + 8 + kSpanSlack;
}

char* filter_block(FilterState& st, std::string_view in, char* o, LineEnd line_end) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  // In CR LF text the CR of a line end is copied like any byte in every
  // state, and the LF after it is the line end; only the two states that
  // look for a line end and take what stands before it treat the CR as part
  // of it: a line comment ends before it, and an escape takes both bytes.
  const bool crlf = line_end == LineEnd::CrLf;
  const SpanFn line_comment_span =
      st.scanner->spans[static_cast<std::size_t>(crlf ? SpanKind::CrLfLineComment : SpanKind::LineComment)];
  std::size_t i = 0;
  while (i < n) {
    switch (st.state) {
      case State::Text: {
        SpanEnd span = st.text_span(p, i, n, o, 0);
        const std::size_t start = i;
        st.line += span.lines;
        o += span.stop - i;
        i = span.stop;
        if (i == n) {
          if (i > start) note_text(st, p, start, i);
          break;
        }
        unsigned char c = p[i++];
        if (c == '/') {
          st.state = State::Slash;  // written with what follows it
          break;
        }
        // Only a '0', a quote and a '#' look at the text before them; after
        // the other stops a construct begins that sets it anew.
        if ((c == '0' || c == '\'' || c == '#') && i - 1 > start) note_text(st, p, start, i - 1);
        *o++ = static_cast<char>(c);
        if (c == '0') {
          if (st.word == Word::None) {
            st.word = Word::Number;
            st.state = State::Zero;
          }
          st.last_text = '0';
          st.line_start = false;
        } else if (c == '\'' && st.word == Word::Number && is_alnum(st.last_text)) {
          st.state = State::NumberQuote;  // the byte after it decides
        } else if (c == '"' || c == '\'') {
          st.delimiter = c;
          st.word = Word::None;
          st.line_start = false;
          st.state = State::Literal;
        } else if (c == '#') {  // one that may begin an include line
          bool directive = st.line_start;
          to_text(st, c);
          if (!directive) break;
          // The blanks, the name and the blanks after it, looked at ahead in
          // this block; byte by byte only where the block ends first.
          std::size_t j = i;
          while (j < n && is_blank(p[j])) ++j;
          std::size_t name = j;
          while (j < n && is_name_byte(p[j]) && j - name <= kLongestIncludeName) ++j;
          std::size_t name_end = j;
          while (j < n && is_blank(p[j])) ++j;
          if (j == n) {
            st.directive.clear();
            st.name_done = false;
            st.state = State::Directive;
          } else if ((p[j] == '"' || p[j] == '<') && names_header(in.substr(name, name_end - name))) {
            o = put(o, in.substr(i, j + 1 - i));
            st.delimiter = p[j] == '"' ? '"' : '>';
            st.last_text = p[j];
            i = j + 1;
            st.state = State::HeaderName;
          }
          // Otherwise no header name follows: the rest is text.
        } else {
          // Only a lead byte is left: a stop byte with no case above fails here.
          assert(shift_jis::is_lead_byte(c) && "a text span stopped at a byte that the filter has no case for");
          to_text(st, c);
          st.state = State::TextLead;
        }
        break;
      }
      case State::Slash: {
        unsigned char c = p[i];
        if (c == '/') {
          ++i;
          o = put(o, "/*");
          st.prev = 0;
          st.state = State::LineComment;
        } else if (c == '*') {
          ++i;
          o = put(o, "/*");
          st.prev = ' ';
          st.depth = 1;
          st.comment_line = st.line;
          st.state = State::BlockComment;
        } else {
          *o++ = '/';  // an operator: the next byte is looked at as text
          to_text(st, '/');
        }
        break;
      }
      case State::Zero: {
        unsigned char c = p[i];
        if (c == 'b' || c == 'B') {
          if (st.digits.capacity() < 2 * kMaxBinaryDigits + 2) {
            try {
              st.digits.reserve(2 * kMaxBinaryDigits + 2);
            } catch (const std::bad_alloc&) {
              st.out_of_memory = true;
              return o;
            }
          }
          ++i;
          st.binary_mark = c;
          st.digits.clear();
          st.digit_count = 0;
          st.state = State::Binary;
        } else {
          st.state = State::Text;  // the byte is looked at as text
        }
        break;
      }
      case State::Binary: {
        while (i < n && (p[i] == '0' || p[i] == '1')) {
          st.digits += static_cast<char>(p[i++]);
          if (++st.digit_count > kMaxBinaryDigits) break;
        }
        if (st.digit_count > kMaxBinaryDigits) {
          // Too wide for any compiler: written as read, and the rest of its
          // digits are copied as text.
          o = write_as_read(st, o);
          st.last_text = p[i - 1];
          st.state = State::Text;
          break;
        }
        if (i == n) break;
        if (p[i] == '\'') {
          ++i;
          st.state = State::BinaryQuote;
          break;
        }
        o = end_binary(st, kBadBinaryEnd[p[i]], o);
        break;
      }
      case State::BinaryQuote: {
        unsigned char c = p[i];  // looked at again in the state that follows
        if ((c == '0' || c == '1') && st.digit_count > 0) {
          st.digits += '\'';  // a separator between binary digits, dropped
          st.state = State::Binary;
        } else if (is_alnum(c)) {
          // Right after the b, or before a digit that is not binary: invalid,
          // and the separator is part of the number as read.
          o = end_binary(st, true, o);
          *o++ = '\'';
          st.last_text = '\'';
        } else {
          // No separator: the constant ends, and a character constant begins.
          o = end_binary(st, false, o);
          *o++ = '\'';
          st.delimiter = '\'';
          st.word = Word::None;
          st.state = State::Literal;
        }
        break;
      }
      case State::NumberQuote: {
        // The '\'' is written; before a digit or letter it separates digits.
        if (is_alnum(p[i])) {
          st.last_text = '\'';
          st.state = State::Text;
        } else {
          st.delimiter = '\'';
          st.word = Word::None;
          st.line_start = false;
          st.state = State::Literal;
        }
        break;
      }
      case State::Directive: {
        unsigned char c = p[i];
        if (is_blank(c)) {
          if (!st.directive.empty()) st.name_done = true;
        } else if (is_name_byte(c) && !st.name_done && st.directive.size() < kLongestIncludeName) {
          st.directive += static_cast<char>(c);
        } else if ((c == '"' || c == '<') && names_header(st.directive)) {
          st.delimiter = c == '"' ? '"' : '>';
          st.state = State::HeaderName;
        } else {
          // No header name: the byte is looked at as text, after the name.
          st.word = is_name_byte(st.last_text) ? Word::Name : Word::None;
          st.state = State::Text;
          break;
        }
        ++i;
        *o++ = static_cast<char>(c);
        st.last_text = c;
        break;
      }
      case State::HeaderName: {
        // Copied as it stands up to its closing quote or '>', or to the line end.
        std::size_t start = i;
        while (i < n && p[i] != st.delimiter && p[i] != '\n') ++i;
        o = put(o, in.substr(start, i - start));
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
        SpanEnd span = line_comment_span(p, i, n, o, st.prev);
        if (span.stop > i) st.prev = p[span.stop - 1];
        o += span.stop - i;
        i = span.stop;
        if (i == n) break;
        unsigned char c = p[i];
        if (c == '\n' || c == '\r') {  // the line end itself is written as text
          o = close_line_comment(st, o);
          to_text(st, '/');
          break;
        }
        // A '*' and a '/' that meet in the text are kept apart, so that the
        // comment neither ends early nor opens a nested one.
        assert((c == '*' || c == '/') &&
               "a line comment's span stopped at a byte that the filter has no case for");
        ++i;
        *o++ = ' ';
        *o++ = static_cast<char>(c);
        st.prev = c;
        break;
      }
      case State::BlockComment: {
        SpanEnd span = st.comment_span(p, i, n, o, st.prev);
        if (span.stop > i) st.prev = p[span.stop - 1];
        st.line += span.lines;
        o += span.stop - i;
        i = span.stop;
        if (i == n) break;
        unsigned char c = p[i++];  // the second byte of a pair
        assert((c == '*' || c == '/') && "a comment's span stopped at a byte that the filter has no case for");
        *o++ = static_cast<char>(c);
        if (c == '/') {
          if (--st.depth == 0) {
            *o++ = ' ';
            to_text(st, ' ');
            break;
          }
        } else {
          ++st.depth;
        }
        st.prev = ' ';
        break;
      }
      case State::Literal: {
        SpanEnd span = (st.delimiter == '"' ? st.string_span : st.char_span)(p, i, n, o, 0);
        o += span.stop - i;
        i = span.stop;
        if (i == n) break;
        unsigned char c = p[i++];
        *o++ = static_cast<char>(c);
        // A line end that no backslash escapes ends the literal, as in every
        // C compiler: one stray quote cannot swap text and literals for the
        // rest of the file.
        if (c == st.delimiter) {
          to_text(st, c);
        } else if (c == '\n') {
          ++st.line;
          to_text(st, c);
          st.line_start = true;
        } else {
          assert((c == '\\' || shift_jis::is_lead_byte(c)) &&
                 "a literal's span stopped at a byte that the filter has no case for");
          st.state = c == '\\' ? State::LiteralEscape : State::LiteralLead;
        }
        break;
      }
      case State::LiteralEscape: {
        unsigned char c = p[i++];
        *o++ = static_cast<char>(c);
        if (c == '\r' && crlf) break;  // the LF after it is escaped with it
        if (c == '\n') ++st.line;
        st.state = State::Literal;
        break;
      }
      case State::LiteralLead:
      case State::TextLead: {
        // A lead byte pairs only with a valid second byte; before any other
        // it stands alone, and that byte is looked at by the ordinary rules.
        unsigned char c = p[i];
        if (is_second_byte(c)) {
          ++i;
          *o++ = static_cast<char>(c);
          if (c == '\\') *o++ = '\\';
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
  return o;
}

void filter_block(FilterState& st, std::string_view in, std::string& out, LineEnd line_end) {
  std::size_t used = out.size();
  out.resize(used + filter_bound(st, in.size()));
  char* end = filter_block(st, in, out.data() + used, line_end);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

std::optional<std::uint64_t> filter_end(FilterState& st, std::string& out) {
  std::size_t used = out.size();
  out.resize(used + filter_bound(st, 0));
  char* o = out.data() + used;
  std::optional<std::uint64_t> open_comment;
  switch (st.state) {
    case State::Slash:
      *o++ = '/';
      break;
    case State::Binary:
      o = write_hex(st.digits, st.digit_count, o);
      break;
    case State::BinaryQuote:
      // No separator: the '\'' opens a character constant that the input leaves open.
      o = write_hex(st.digits, st.digit_count, o);
      *o++ = '\'';
      break;
    case State::LineComment:
      o = close_line_comment(st, o);
      break;
    case State::BlockComment:
      open_comment = st.comment_line;
      break;
    default:
      break;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  st = FilterState(st.options, *st.scanner);
  return open_comment;
}

std::string filter_text(std::string_view in, FilterOptions options) {
  FilterState st(options);
  std::string out;
  filter_block(st, in, out);
  if (st.out_of_memory) throw std::bad_alloc();
  filter_end(st, out);
  return out;
}

RunReport run_filter(textstream::TextReader& in, textstream::TextWriter& out, FilterOptions options) {
  auto write_failed = [] { return RunReport{RunResult::WriteError, errno, {}}; };
  std::optional<FilterState> state;
  std::string buffer;
  try {
    state.emplace(options);
    FilterState& st = *state;
    for (;;) {
      textstream::TextBlock block = in.next_text();
      if (block.text.empty()) break;
      std::size_t room = filter_bound(st, block.text.size());
      if (block.line_end == LineEnd::CrLf) {
        // Filtered as it stands: the output is CR LF text already.
        out.commit(filter_block(st, block.text, out.room(room), LineEnd::CrLf));
      } else {
        if (buffer.size() < room) buffer.resize(room);
        char* end = filter_block(st, block.text, buffer.data());
        out.write(std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data())));
      }
      if (!out.ok()) return write_failed();
      if (st.out_of_memory) throw std::bad_alloc();
    }
    // After a read error what was read is kept, and the open construct stays as read.
    if (in.failed()) {
      int error = errno;
      return out.flush() ? RunReport{RunResult::ReadError, error, {}} : write_failed();
    }
    buffer.clear();
    std::optional<std::uint64_t> open_comment = filter_end(st, buffer);
    out.write(buffer);
    if (!out.flush()) return write_failed();
    return {RunResult::Ok, 0, open_comment};
  } catch (const std::bad_alloc&) {
    // What was filtered before is kept.
    if (!out.flush()) return write_failed();
    return {RunResult::OutOfMemory, 0, {}};
  }
}

}  // namespace srcfilter
