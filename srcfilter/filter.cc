// SPDX-License-Identifier: MIT
#include "filter.h"

#include <array>
#include <cstring>

#include "shift_jis.h"

namespace srcfilter {
namespace {

using shift_jis::is_lead_byte;

constexpr bool is_word_byte(unsigned c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '.';
}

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

// The width in hexadecimal digits of a constant of `n` binary digits: two for
// up to 8, four for up to 16, one for every four beyond that.
constexpr std::size_t hex_width(std::size_t n) { return n <= 8 ? 2 : n <= 16 ? 4 : (n + 3) / 4; }

// "x" and the digits' value in lower-case hexadecimal.
char* write_hex(const std::string& digits, char* o) {
  std::size_t n = digits.size();
  std::size_t width = hex_width(n);
  std::size_t pad = width * 4 - n;  // leading zero bits
  *o++ = 'x';
  for (std::size_t d = 0; d < width; ++d) {
    unsigned nibble = 0;
    for (std::size_t b = d * 4; b < d * 4 + 4; ++b) {
      nibble <<= 1;
      if (b >= pad && digits[b - pad] == '1') nibble |= 1;
    }
    *o++ = "0123456789abcdef"[nibble];
  }
  return o;
}

// The closing "*/" of a line comment, kept from joining a '/' before it.
char* close_line_comment(const FilterState& st, char* o) {
  if (st.prev == '/') *o++ = ' ';
  *o++ = '*';
  *o++ = '/';
  return o;
}

char* put(char* o, std::string_view bytes) {
  std::memcpy(o, bytes.data(), bytes.size());
  return o + bytes.size();
}

RunFn run_of(const FilterState& st, RunKind kind) {
  return st.scanner->runs[static_cast<std::size_t>(kind)];
}

}  // namespace

std::size_t filter_bound(const FilterState& st, std::size_t n) {
  // No input byte writes more than two; the end of a held construct (a line
  // comment's close, a binary constant's digits) adds its own.
  return 2 * n + st.digits.size() + 8 + kRunSlack;
}

char* filter_block(FilterState& st, std::string_view in, char* o) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    switch (st.state) {
      case State::Text: {
        RunEnd run = run_of(st, RunKind::Text)(p, i, n, o, 0);
        if (run.stop > i) st.last_text = p[run.stop - 1];
        i = run.stop;
        o = run.out;
        if (i == n) break;
        unsigned char c = p[i++];
        if (c == '/') {
          st.state = State::Slash;
        } else if (c == '0') {
          *o++ = '0';
          if (!kWord[st.last_text]) st.state = State::Zero;
          st.last_text = '0';
        } else if (c == '"' || c == '\'') {
          *o++ = static_cast<char>(c);
          st.delimiter = c;
          st.state = State::Literal;
        } else {  // lead byte
          *o++ = static_cast<char>(c);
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
          st.state = State::BlockComment;
        } else {
          *o++ = '/';  // an operator: the next byte is looked at as text
          st.last_text = '/';
          st.state = State::Text;
        }
        break;
      }
      case State::Zero: {
        unsigned char c = p[i];
        if (c == 'b' || c == 'B') {
          ++i;
          st.binary_mark = c;
          st.digits.clear();
          st.state = State::Binary;
        } else {
          st.state = State::Text;  // the byte is looked at as text
        }
        break;
      }
      case State::Binary: {
        std::size_t start = i;
        while (i < n && (p[i] == '0' || p[i] == '1')) ++i;
        st.digits.append(in.substr(start, i - start));
        if (i == n) break;
        if (kBadBinaryEnd[p[i]]) {
          // Not a binary constant: left as written, for the compiler to report.
          *o++ = static_cast<char>(st.binary_mark);
          o = put(o, st.digits);
        } else {
          o = write_hex(st.digits, o);
        }
        st.last_text = static_cast<unsigned char>(o[-1]);
        st.digits.clear();
        st.state = State::Text;
        break;
      }
      case State::LineComment: {
        RunEnd run = run_of(st, RunKind::LineComment)(p, i, n, o, st.prev);
        if (run.stop > i) st.prev = p[run.stop - 1];
        i = run.stop;
        o = run.out;
        if (i == n) break;
        unsigned char c = p[i];
        if (c == '\n') {  // the line end itself is written as text
          o = close_line_comment(st, o);
          st.state = State::Text;
          break;
        }
        // A '*' and a '/' that meet in the text are kept apart, so that the
        // comment neither ends early nor opens a nested one.
        ++i;
        *o++ = ' ';
        *o++ = static_cast<char>(c);
        st.prev = c;
        break;
      }
      case State::BlockComment: {
        RunKind kind = st.options.nest ? RunKind::NestedComment : RunKind::FlatComment;
        RunEnd run = run_of(st, kind)(p, i, n, o, st.prev);
        if (run.stop > i) st.prev = p[run.stop - 1];
        i = run.stop;
        o = run.out;
        if (i == n) break;
        unsigned char c = p[i++];  // the second byte of a pair
        *o++ = static_cast<char>(c);
        if (c == '/') {
          if (--st.depth == 0) {
            *o++ = ' ';
            st.last_text = ' ';
            st.state = State::Text;
            break;
          }
        } else {
          ++st.depth;
        }
        st.prev = ' ';
        break;
      }
      case State::Literal: {
        RunKind kind = st.delimiter == '"' ? RunKind::String : RunKind::Char;
        RunEnd run = run_of(st, kind)(p, i, n, o, 0);
        i = run.stop;
        o = run.out;
        if (i == n) break;
        unsigned char c = p[i++];
        *o++ = static_cast<char>(c);
        // A line end that no backslash escapes ends the literal, as in every
        // C compiler: one stray quote cannot swap text and literals for the
        // rest of the file.
        if (c == st.delimiter || c == '\n') {
          st.last_text = c;
          st.state = State::Text;
        } else {
          st.state = c == '\\' ? State::LiteralEscape : State::LiteralLead;
        }
        break;
      }
      case State::LiteralEscape:
        *o++ = static_cast<char>(p[i++]);
        st.state = State::Literal;
        break;
      case State::LiteralLead:
      case State::TextLead: {
        unsigned char c = p[i++];
        *o++ = static_cast<char>(c);
        if (c == '\n' && st.state == State::LiteralLead) {  // no pair: the line ends the literal
          st.last_text = c;
          st.state = State::Text;
          break;
        }
        if (c == '\\') *o++ = '\\';
        if (st.state == State::TextLead) {
          st.last_text = c;
          st.state = State::Text;
        } else {
          st.state = State::Literal;
        }
        break;
      }
    }
  }
  return o;
}

void filter_block(FilterState& st, std::string_view in, std::string& out) {
  std::size_t used = out.size();
  out.resize(used + filter_bound(st, in.size()));
  char* end = filter_block(st, in, out.data() + used);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void filter_end(FilterState& st, std::string& out) {
  std::size_t used = out.size();
  out.resize(used + st.digits.size() + 8);
  char* o = out.data() + used;
  switch (st.state) {
    case State::Slash:
      *o++ = '/';
      break;
    case State::Binary:
      o = write_hex(st.digits, o);
      break;
    case State::LineComment:
      o = close_line_comment(st, o);
      break;
    default:
      break;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  st = FilterState(st.options, *st.scanner);
}

std::string filter_text(std::string_view in, FilterOptions options) {
  FilterState st(options);
  std::string out;
  filter_block(st, in, out);
  filter_end(st, out);
  return out;
}

RunResult run_filter(textstream::TextReader& in, textstream::TextWriter& out,
                     FilterOptions options) {
  FilterState st(options);
  std::string buffer;
  for (;;) {
    std::string_view block = in.next_block();
    if (block.empty()) break;
    std::size_t room = filter_bound(st, block.size());
    if (buffer.size() < room) buffer.resize(room);
    char* end = filter_block(st, block, buffer.data());
    out.write(std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data())));
    if (!out.ok()) return RunResult::WriteError;
  }
  // After a read error what was read is kept, and the open construct stays as read.
  if (in.failed()) return out.flush() ? RunResult::ReadError : RunResult::WriteError;
  buffer.clear();
  filter_end(st, buffer);
  out.write(buffer);
  return out.flush() ? RunResult::Ok : RunResult::WriteError;
}

}  // namespace srcfilter
