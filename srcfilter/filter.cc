#include "filter.h"

#include <array>
#include <cstddef>

#include "shift_jis.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Bytes that end a run of plain copying, per state.
constexpr ByteTable kTextStop = make_table([](unsigned c) {
  return c == '/' || c == '0' || c == '"' || c == '\'' || is_lead_byte(c);
});
constexpr ByteTable kLineCommentStop = make_table([](unsigned c) { return c == '\n' || c == '*' || c == '/'; });
constexpr ByteTable kBlockCommentStop = make_table([](unsigned c) { return c == '*' || c == '/'; });
constexpr ByteTable kStringStop =
    make_table([](unsigned c) { return c == '"' || c == '\\' || c == '\n' || is_lead_byte(c); });
constexpr ByteTable kCharStop =
    make_table([](unsigned c) { return c == '\'' || c == '\\' || c == '\n' || is_lead_byte(c); });
constexpr ByteTable kWord = make_table([](unsigned c) { return is_word_byte(c); });
// Bytes that make the digits before them an invalid binary constant: another
// digit, a letter that is not an integer suffix, or a byte that joins a word.
constexpr ByteTable kBadBinaryEnd = make_table([](unsigned c) {
  return is_word_byte(c) && c != '0' && c != '1' && c != 'u' && c != 'U' && c != 'l' && c != 'L';
});

// The position of the first stop byte at or after `i`, or `n`. `Stops` are the
// ASCII stop bytes; with `kHigh`, bytes above 0x7F are looked up in `stop`
// too. Sixteen bytes are tested at a time where the processor allows it.
template <bool kHigh, char... Stops>
inline std::size_t find_stop(const unsigned char* p, std::size_t i, std::size_t n,
                             const ByteTable& stop) {
#if defined(__SSE2__)
  while (n - i >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(Stops)))), ...);
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if constexpr (kHigh) mask |= static_cast<unsigned>(_mm_movemask_epi8(v));
    while (mask != 0) {
      std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
      if (stop[p[at]]) return at;
      mask &= mask - 1;  // a high byte that is not a lead byte
    }
    i += 16;
  }
#endif
  while (i < n && !stop[p[i]]) ++i;
  return i;
}

// Copies the run of bytes from `i` up to the first stop byte; returns its end.
template <bool kHigh, char... Stops>
inline std::size_t copy_run(const unsigned char* p, std::size_t i, std::size_t n,
                            const ByteTable& stop, std::string& out) {
  std::size_t end = find_stop<kHigh, Stops...>(p, i, n, stop);
  out.append(reinterpret_cast<const char*>(p) + i, end - i);
  return end;
}

// "x" and the digits' value in lower-case hexadecimal: two digits for up to 8
// binary digits, four for up to 16, one for every four beyond that.
void write_hex(const std::string& digits, std::string& out) {
  std::size_t n = digits.size();
  std::size_t width = n <= 8 ? 2 : n <= 16 ? 4 : (n + 3) / 4;
  std::size_t pad = width * 4 - n;  // leading zero bits
  out += 'x';
  for (std::size_t d = 0; d < width; ++d) {
    unsigned nibble = 0;
    for (std::size_t b = d * 4; b < d * 4 + 4; ++b) {
      nibble <<= 1;
      if (b >= pad && digits[b - pad] == '1') nibble |= 1;
    }
    out += "0123456789abcdef"[nibble];
  }
}

// The closing "*/" of a line comment, kept from joining a '/' before it.
void close_line_comment(FilterState& st, std::string& out) {
  if (st.prev == '/') out += ' ';
  out += "*/";
}

}  // namespace

void filter_block(FilterState& st, std::string_view in, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    switch (st.state) {
      case State::Text: {
        std::size_t start = i;
        i = copy_run<true, '/', '0', '"', '\''>(p, i, n, kTextStop, out);
        if (i > start) st.last_text = p[i - 1];
        if (i == n) break;
        unsigned char c = p[i++];
        if (c == '/') {
          st.state = State::Slash;
        } else if (c == '0') {
          out += '0';
          if (!kWord[st.last_text]) st.state = State::Zero;
          st.last_text = '0';
        } else if (c == '"' || c == '\'') {
          out += static_cast<char>(c);
          st.delimiter = c;
          st.state = State::Literal;
        } else {  // lead byte
          out += static_cast<char>(c);
          st.state = State::TextLead;
        }
        break;
      }
      case State::Slash: {
        unsigned char c = p[i];
        if (c == '/') {
          ++i;
          out += "/*";
          st.prev = 0;
          st.state = State::LineComment;
        } else if (c == '*') {
          ++i;
          out += "/*";
          st.prev = ' ';
          st.depth = 1;
          st.state = State::BlockComment;
        } else {
          out += '/';  // an operator: the next byte is looked at as text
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
        while (i < n && (p[i] == '0' || p[i] == '1')) st.digits += static_cast<char>(p[i++]);
        if (i == n) break;
        if (kBadBinaryEnd[p[i]]) {
          // Not a binary constant: left as written, for the compiler to report.
          out += static_cast<char>(st.binary_mark);
          out += st.digits;
        } else {
          write_hex(st.digits, out);
        }
        st.last_text = static_cast<unsigned char>(out.back());
        st.digits.clear();
        st.state = State::Text;
        break;
      }
      case State::LineComment: {
        std::size_t start = i;
        i = copy_run<false, '\n', '*', '/'>(p, i, n, kLineCommentStop, out);
        if (i > start) st.prev = p[i - 1];
        if (i == n) break;
        unsigned char c = p[i];
        if (c == '\n') {  // the line end itself is written as text
          close_line_comment(st, out);
          st.state = State::Text;
          break;
        }
        ++i;
        // A '*' and a '/' that meet in the text are kept apart, so that the
        // comment neither ends early nor opens a nested one.
        if ((c == '/' && st.prev == '*') || (c == '*' && st.prev == '/')) out += ' ';
        out += static_cast<char>(c);
        st.prev = c;
        break;
      }
      case State::BlockComment: {
        std::size_t start = i;
        i = copy_run<false, '*', '/'>(p, i, n, kBlockCommentStop, out);
        if (i > start) st.prev = p[i - 1];
        if (i == n) break;
        unsigned char c = p[i++];
        out += static_cast<char>(c);
        if (st.prev == '*' && c == '/') {
          if (--st.depth == 0) {
            out += ' ';
            st.last_text = ' ';
            st.state = State::Text;
            break;
          }
          c = ' ';
        } else if (st.prev == '/' && c == '*' && st.options.nest) {
          ++st.depth;
          c = ' ';
        }
        st.prev = c;
        break;
      }
      case State::Literal: {
        i = st.delimiter == '"' ? copy_run<true, '"', '\\', '\n'>(p, i, n, kStringStop, out)
                                : copy_run<true, '\'', '\\', '\n'>(p, i, n, kCharStop, out);
        if (i == n) break;
        unsigned char c = p[i++];
        out += static_cast<char>(c);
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
        out += static_cast<char>(p[i++]);
        st.state = State::Literal;
        break;
      case State::LiteralLead:
      case State::TextLead: {
        unsigned char c = p[i++];
        if (c == '\n' && st.state == State::LiteralLead) {  // no pair: the line ends the literal
          out += '\n';
          st.last_text = c;
          st.state = State::Text;
          break;
        }
        out += static_cast<char>(c);
        if (c == '\\') out += '\\';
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
}

void filter_end(FilterState& st, std::string& out) {
  switch (st.state) {
    case State::Slash:
      out += '/';
      break;
    case State::Binary:
      write_hex(st.digits, out);
      break;
    case State::LineComment:
      close_line_comment(st, out);
      break;
    default:
      break;
  }
  st = FilterState(st.options);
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
  buffer.reserve(2 * textstream::kBlockSize);
  for (;;) {
    std::string_view block = in.next_block();
    if (block.empty()) break;
    buffer.clear();
    filter_block(st, block, buffer);
    out.write(buffer);
    if (!out.ok()) return RunResult::WriteError;
  }
  if (in.failed()) {
    // What was read before the error is kept; the open construct stays as read.
    return out.close() ? RunResult::ReadError : RunResult::WriteError;
  }
  buffer.clear();
  filter_end(st, buffer);
  out.write(buffer);
  return out.close() ? RunResult::Ok : RunResult::WriteError;
}

}  // namespace srcfilter
