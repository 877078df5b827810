// SPDX-License-Identifier: MIT
#include "filter.h"

#include <array>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>

#include "filter_kernels.h"

namespace srcfilter {
namespace {

using kernels::is_alnum;
using kernels::is_blank;
using kernels::is_word_byte;
using kernels::make_table;

// A byte of a directive's name.
constexpr bool is_name_byte(unsigned c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Bytes that make the digits before them an invalid binary constant: another
// digit, a letter that is not an integer suffix, or a byte that joins a word.
constexpr kernels::ByteTable kBadBinaryEnd = make_table([](unsigned c) {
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

// "x" and the value of the binary digits in lower-case hexadecimal.
char* write_hex(const std::string& digits, char* o) {
  std::size_t width = hex_width(digits.size());
  std::size_t pad = width * 4 - digits.size();  // leading zero bits
  *o++ = 'x';
  for (std::size_t z = pad / 4; z > 0; --z) *o++ = '0';
  std::size_t bits = pad % 4;  // of the nibble being made, zeros so far
  unsigned nibble = 0;
  for (char d : digits) {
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

// A binary constant converted: a change, and with no digit a bare "0b"
// written 0x00, both noted at the byte where the step stops.
void note_converted(FilterState& st) {
  st.changed = true;
  if (st.digits.empty()) st.bare_binary = true;
}

// What end_binary noted, at in[i], where the step stopped: the constant,
// and its digits and quotes, stand on that byte's line.
void note_places(FilterState& st, std::size_t i) {
  st.changed = false;
  note_change_at(st, i);
  if (st.bare_binary) {
    st.bare_binary = false;
    st.bare_binaries.add(i);  // a place, counted at the block's end
  }
}

// The binary constant as read, less its separators: its mark and digits
// (the '0' is out).
char* write_as_read(const FilterState& st, char* o) {
  *o++ = static_cast<char>(st.binary_mark);
  return put(o, st.digits);
}

// The end of a binary constant, at the first byte after it or at the end of
// the input: written in hexadecimal, or as read when `invalid`.
char* end_binary(FilterState& st, bool invalid, char* o) {
  o = invalid ? write_as_read(st, o) : write_hex(st.digits, o);
  st.last_text = static_cast<unsigned char>(o[-1]);
  st.word = Word::Number;
  st.line_start = false;
  st.state = State::Text;
  if (!invalid) note_converted(st);
  return o;
}

}  // namespace

FilterState::FilterState(FilterOptions with, const Scanner& using_scanner)
    : options(with),
      scanner(&using_scanner),
      filter(using_scanner.filters[filter_index(charset::has_lead_bytes(with.charset), with.nest)]) {
  // Only Shift_JIS doubles a backslash.
  const bool watched = with.watch_utf8 && charset::has_lead_bytes(with.charset);
  watch.utf8.on = watched;
  watch.euc_jp.on = watched;
}

std::size_t filter_bound(const FilterState& st, std::size_t n) {
  // No input byte writes more than two; the end of a held construct (a line
  // comment's close, a binary constant's digits, a held '\'') adds its own.
  return 2 * n + st.digits.size() + 8 + kSpanSlack;
}

Step begin_directive(FilterState& st, const unsigned char* p, std::size_t i, std::size_t n, char* o) {
  // The blanks, the name and the blanks after it, looked at ahead in this
  // block; byte by byte only where the block ends first.
  std::string_view in(reinterpret_cast<const char*>(p), n);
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
  return {i, o};
}

bool begin_binary(FilterState& st, unsigned char mark) {
  if (st.digits.capacity() < kMaxBinaryDigits + 1) {
    try {
      st.digits.reserve(kMaxBinaryDigits + 1);
    } catch (const std::bad_alloc&) {
      st.out_of_memory = true;
      return false;
    }
  }
  st.binary_mark = mark;
  st.digits.clear();
  st.digit_count = 0;
  st.state = State::Binary;
  return true;
}

Step holding_step(FilterState& st, const unsigned char* p, std::size_t i, std::size_t n, char* o) {
  switch (st.state) {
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
        st.state = State::Binary;  // a separator between binary digits, dropped
        note_change_at(st, i);
      } else if (is_alnum(c)) {
        // Right after the b, or before a digit that is not binary: invalid,
        // and written as read, less the separator.
        note_change_at(st, i);
        o = end_binary(st, true, o);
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
    default:
      break;
  }
  if (st.changed) note_places(st, i);
  return {i, o};
}

char* filter_block(FilterState& st, std::string_view in, char* o, LineEnd line_end,
                   std::optional<textstream::Survey> survey) {
#ifndef NDEBUG
  const std::size_t bound = filter_bound(st, in.size());
#endif
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  // The CR of a CR LF line end is ASCII, as is what decoding drops. ASCII
  // between characters leaves the watches as they stand.
  const bool ascii = survey && survey->ascii && st.watch.between();
  if (st.watch.on() && !ascii) st.scanner->watch_charsets(st.watch, p, in.size());
  char* end = st.filter(st, p, in.size(), o, line_end == LineEnd::CrLf, survey ? survey->line_ends : kUncounted);
  // The room the caller made is the bound; the spans' stores past the end
  // stay within its kSpanSlack.
  assert(static_cast<std::size_t>(end - o) + kSpanSlack <= bound);
  return end;
}

void filter_block(FilterState& st, std::string_view in, std::string& out, LineEnd line_end,
                  std::optional<textstream::Survey> survey) {
  std::size_t used = out.size();
  out.resize(used + filter_bound(st, in.size()));
  char* end = filter_block(st, in, out.data() + used, line_end, survey);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

Findings filter_end(FilterState& st, std::string& out) {
  std::size_t used = out.size();
  out.resize(used + filter_bound(st, 0));
  char* o = out.data() + used;
  Findings found;
  // A line after a comment that ends in a backslash: a '/' alone is text.
  if (st.continuation == Continuation::Slash) st.joined_lines.add(st.continued_line);
  // A constant that the end completes stands on the last line.
  if (st.state == State::Binary || st.state == State::BinaryQuote) {
    if (st.first_change == 0) st.first_change = st.line;
    if (st.digits.empty()) st.bare_binaries.add(st.line);
  }
  found.joined_lines = st.joined_lines;
  found.bare_binaries = st.bare_binaries;
  found.doubled = st.doubled;
  found.first_doubled_line = st.first_doubled;
  if (st.first_change != 0) found.first_change_line = st.first_change;
  // A character that the end cuts short breaks the form.
  found.reads_as_utf8 = st.watch.reads_as_utf8();
  found.reads_as_euc_jp = st.watch.reads_as_euc_jp();
  switch (st.state) {
    case State::Slash:
      *o++ = '/';
      break;
    case State::Binary:
      o = write_hex(st.digits, o);
      break;
    case State::BinaryQuote:
      // No separator: the '\'' opens a character constant that the input leaves open.
      o = write_hex(st.digits, o);
      *o++ = '\'';
      break;
    case State::NumberQuote:
      *o++ = '\'';  // likewise: no digit follows it
      break;
    case State::LineComment:
      o = kernels::close_line_comment(st.prev, o);
      break;
    case State::BlockComment:
      found.unclosed_comment_line = st.comment_line;
      found.unclosed_comment_nested = st.comment_nested;
      break;
    default:
      break;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  st = FilterState(st.options, *st.scanner);
  return found;
}

charset::Charset take_charset_at(FilterState& st, std::string_view from) {
  const charset::Charset taken = charset::decide_at_first(from.substr(0, 4));
  st.options.charset = taken;
  st.filter = st.scanner->filters[filter_index(charset::has_lead_bytes(taken), st.options.nest)];
  return taken;
}

RunReport run_filter(textstream::TextReader& in, textstream::TextWriter& out, FilterOptions options,
                     bool charset_at_first) {
  auto write_failed = [&out] { return RunReport{RunResult::WriteError, out.error(), {}}; };
  std::optional<FilterState> state;
  std::string buffer;
  // Under --charset=auto, where a stream took its charset, and what it reads as after.
  bool undecided = charset_at_first;
  std::optional<std::uint64_t> charset_line;
  charset::Charset taken = options.charset;
  charset::CharsetEvidence after;
  try {
    state.emplace(options);
    FilterState& st = *state;
    auto filter_piece = [&](std::string_view text, LineEnd line_end, std::optional<textstream::Survey> survey) {
      std::size_t room = filter_bound(st, text.size());
      if (line_end == LineEnd::CrLf) {
        // Filtered as it stands: the output is CR LF text already.
        out.commit(filter_block(st, text, out.room(room), LineEnd::CrLf, survey));
      } else {
        if (buffer.size() < room) buffer.resize(room);
        char* end = filter_block(st, text, buffer.data());
        out.write(std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data())));
      }
    };
    for (;;) {
      textstream::TextBlock block = in.next_text();
      if (block.text.empty()) break;
      std::string_view text = block.text;
      if (undecided) {
        const std::size_t ascii = charset::first_beyond_ascii(text);
        if (ascii < text.size()) {
          // The ASCII before it reads alike in every charset; the survey of
          // the whole block no longer fits either part.
          if (ascii > 0) filter_piece(text.substr(0, ascii), block.line_end, std::nullopt);
          text.remove_prefix(ascii);
          block.survey.reset();
          charset_line = st.line;
          taken = take_charset_at(st, text);
          undecided = false;
        }
      }
      if (charset_line) after.add(text);
      filter_piece(text, block.line_end, block.survey);
      if (!out.ok()) return write_failed();
      if (st.out_of_memory) throw std::bad_alloc();
    }
    // After a read error what was read is kept, and the open construct stays as read.
    if (in.failed()) return out.flush() ? RunReport{RunResult::ReadError, in.error(), {}} : write_failed();
    buffer.clear();
    // The 0x1A stands on the line where the filter stopped.
    std::optional<std::uint64_t> end_mark_line;
    if (in.text_after_end_mark()) end_mark_line = st.line;
    Findings found = filter_end(st, buffer);
    found.end_mark_line = end_mark_line;
    found.holds_nul = in.holds_nul();
    found.wide_text = in.wide_text();
    found.charset_line = charset_line;
    found.charset_taken = taken;
    found.charset_read = after.decided();
    out.write(buffer);
    if (!out.flush()) return write_failed();
    return {RunResult::Ok, 0, found};
  } catch (const std::bad_alloc&) {
    // What was filtered before is kept.
    if (!out.flush()) return write_failed();
    return {RunResult::OutOfMemory, 0, {}};
  }
}

}  // namespace srcfilter
