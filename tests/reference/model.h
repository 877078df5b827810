// SPDX-License-Identifier: MIT
// The rules of the text streams and of the filter, one byte at a time, written
// to be read rather than to be fast. The tests and the fuzz targets hold the
// real code, every instruction set's build of it, to these.
#ifndef DOSTOOLS_TESTS_REFERENCE_MODEL_H
#define DOSTOOLS_TESTS_REFERENCE_MODEL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace model {

// What reading yields: CR bytes dropped, the first 0x1A ends the text.
inline std::string decode(std::string_view raw) {
  std::string text;
  for (char c : raw) {
    if (c == '\x1a') break;
    if (c != '\r') text += c;
  }
  return text;
}

// Whether the first 0x1A hides text: a byte after it that is not 0x1A, CR or
// LF. Padding after the mark (more 0x1A bytes, a line end) loses nothing.
inline bool text_after_end_mark(std::string_view raw) {
  std::size_t mark = raw.find('\x1a');
  if (mark == std::string_view::npos) return false;
  for (char c : raw.substr(mark + 1)) {
    if (c != '\x1a' && c != '\r' && c != '\n') return true;
  }
  return false;
}

// What writing yields: every LF as CR LF.
inline std::string encode(std::string_view text) {
  std::string bytes;
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

// Its own copy of the Shift_JIS ranges, on purpose: the oracle does not share the code's common/shift_jis.h.
inline bool lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
inline bool second(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

inline bool word(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '.';
}
inline bool alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
inline bool letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool blank(unsigned char c) { return c == ' ' || c == '\t'; }

// "x" and the value of the binary digits in hexadecimal: two digits for up to
// 8 binary digits, four for up to 16, one for every four beyond.
inline std::string hex(const std::string& digits) {
  std::size_t width = digits.size() <= 8 ? 2 : digits.size() <= 16 ? 4 : (digits.size() + 3) / 4;
  std::string bits = std::string(width * 4 - digits.size(), '0') + digits;
  std::string out = "x";
  for (std::size_t d = 0; d < width; ++d) out += "0123456789abcdef"[std::stoi(bits.substr(d * 4, 4), nullptr, 2)];
  return out;
}

struct Options {
  bool nest = true;       // block comments nest
  bool shift_jis = true;  // lead bytes pair with valid second bytes; off, no byte pairs
};

struct Result {
  std::string out;
  std::size_t open_comment_line = 0;       // the line of the "/*" of a comment left open; 0 when none
  bool open_comment_nested = false;        // that comment held an inner "/*"
  std::vector<std::size_t> joined_lines;   // lines that C99 joins to a line comment ending in a backslash
  std::vector<std::size_t> bare_binaries;  // lines of a "0b" without digits, written 0x00
  std::size_t doubled = 0;                 // backslashes doubled after a lead byte
  std::size_t first_doubled_line = 0;      // the line of the first; 0 when none
  std::size_t first_change_line = 0;       // the line of the first change a C89 compiler needs; 0 when none
};

// Whether `text` is well-formed UTF-8 (no overlong form, no surrogate, nothing
// past U+10FFFF, no sequence cut short) with at least one character beyond ASCII.
inline bool reads_as_utf8(std::string_view text) {
  bool beyond_ascii = false;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    beyond_ascii = true;
    std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (c < 0xC2 || c > 0xF4 || i + length > text.size()) return false;
    std::uint32_t code = c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return beyond_ascii;
}

// Whether `text` is well-formed EUC-JP (every byte above 0x7F in a pair of
// 0xA1-0xFE, in 0x8E and one of 0xA1-0xDF, or in 0x8F and a pair of
// 0xA1-0xFE, none cut short) with at least one character beyond ASCII.
inline bool reads_as_euc_jp(std::string_view text) {
  bool beyond_ascii = false;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    beyond_ascii = true;
    std::size_t length = 2;
    unsigned char highest = 0xFE;
    if (c == 0x8E) {
      highest = 0xDF;
    } else if (c == 0x8F) {
      length = 3;
    } else if (c < 0xA1 || c == 0xFF) {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      auto d = static_cast<unsigned char>(text[i + k]);
      if (d < 0xA1 || d > highest) return false;
    }
    i += length;
  }
  return beyond_ascii;
}

// The filter over the whole decoded input.
inline Result run(std::string_view in, Options options) {
  Result result;
  std::string& out = result.out;
  std::size_t i = 0;
  std::size_t line = 1;
  auto more = [&] { return i < in.size(); };
  auto at = [&](std::size_t k) {
    return k < in.size() ? static_cast<unsigned char>(in[k]) : static_cast<unsigned char>(0);
  };
  auto pairs = [&](unsigned char c, std::size_t k) {
    return options.shift_jis && lead(c) && k < in.size() && second(at(k));
  };
  // Ordinary text: the last byte written, whether it is part of a word and
  // whether that word is a number begun by a digit, and whether only blanks
  // stand before it on its line.
  unsigned char last = '\n';
  bool in_word = false;
  bool number = false;
  bool line_start = true;
  auto text = [&](unsigned char c) {
    out += static_cast<char>(c);
    if (word(c)) {
      if (!in_word) number = c >= '0' && c <= '9';
      in_word = true;
      line_start = false;
    } else {
      in_word = false;
      if (c == '\n')
        line_start = true;
      else if (!blank(c))
        line_start = false;
    }
    last = c;
  };
  // A change that a C89 compiler needs, on the current line.
  auto change = [&] {
    if (result.first_change_line == 0) result.first_change_line = line;
  };
  auto doubled = [&] {
    out += '\\';
    if (result.doubled++ == 0) result.first_doubled_line = line;
    change();
  };
  auto not_text = [&](unsigned char c) {  // a construct ended with c
    last = c;
    in_word = false;
    line_start = false;
  };
  while (more()) {
    unsigned char c = static_cast<unsigned char>(in[i++]);
    if (c == '\n') ++line;
    if (c == '/' && more() && at(i) == '/') {
      // A line comment becomes a block comment; a '*' and a '/' that meet in
      // it are kept apart. The line end after it is ordinary text.
      ++i;
      out += "/*";
      change();
      unsigned char prev = 0;
      // Whether the last byte read is a lead byte that the next may pair
      // with, and whether the last byte that is no blank is a backslash of
      // its own (no second byte of a pair).
      bool lead_open = false;
      bool backslash = false;
      while (more() && at(i) != '\n') {
        unsigned char d = static_cast<unsigned char>(in[i++]);
        if ((prev == '*' && d == '/') || (prev == '/' && d == '*')) out += ' ';
        out += static_cast<char>(d);
        prev = d;
        bool second_byte = lead_open && second(d);
        lead_open = !second_byte && options.shift_jis && lead(d);
        if (!blank(d)) backslash = d == '\\' && !second_byte;
      }
      // C99 joins the next line to the comment; that matters when the line
      // holds more than blanks and a line comment.
      if (backslash && more()) {
        std::size_t j = i + 1;
        while (j < in.size() && blank(at(j))) ++j;
        bool blank_line = j == in.size() || at(j) == '\n';
        bool comment = j + 1 < in.size() && at(j) == '/' && at(j + 1) == '/';
        if (!blank_line && !comment) result.joined_lines.push_back(line + 1);
      }
      out += prev == '/' ? " */" : "*/";
      not_text('/');
    } else if (c == '/' && more() && at(i) == '*') {
      // A block comment is copied; the second byte of a counted pair reads as
      // a blank. One space follows it.
      ++i;
      out += "/*";
      std::size_t opened = line;
      int depth = 1;
      bool nested = false;
      unsigned char prev = ' ';
      while (more() && depth > 0) {
        unsigned char d = static_cast<unsigned char>(in[i++]);
        if (d == '\n') ++line;
        out += static_cast<char>(d);
        if (prev == '*' && d == '/') {
          --depth;
          d = ' ';
        } else if (options.nest && prev == '/' && d == '*') {
          ++depth;
          nested = true;
          d = ' ';
        }
        prev = d;
      }
      if (depth == 0) {
        out += ' ';
        not_text(' ');
      } else {
        result.open_comment_line = opened;
        result.open_comment_nested = nested;
      }
    } else if (c == '0' && !in_word && (at(i) == 'b' || at(i) == 'B') && more()) {
      // A binary constant: digits, and separators between them, which the
      // conversion drops. Invalid when a byte that no such constant may hold
      // follows, or a separator before one; too wide, written as read. Every
      // number loses its separators.
      std::size_t start = i;
      std::size_t j = i + 1;
      std::string digits;
      for (;;) {
        if (at(j) == '0' || at(j) == '1') {
          if (j >= in.size()) break;
          digits += in[j++];
        } else if (j < in.size() && at(j) == '\'' && !digits.empty() && j + 1 < in.size() &&
                   (at(j + 1) == '0' || at(j + 1) == '1')) {
          ++j;
        } else {
          break;
        }
      }
      bool invalid = false;
      if (j < in.size()) {
        unsigned char e = at(j);
        invalid = (word(e) && e != 'u' && e != 'U' && e != 'l' && e != 'L') ||
                  (e == '\'' && j + 1 < in.size() && alnum(at(j + 1)));
      }
      if (invalid || digits.size() > 4096) {
        // As read, less the separators.
        out += '0';
        for (char d : in.substr(start, j - start)) {
          if (d != '\'') {
            out += d;
          } else {
            change();
          }
        }
      } else {
        out += '0' + hex(digits);
        change();
        if (digits.empty()) result.bare_binaries.push_back(line);
      }
      i = j;
      last = static_cast<unsigned char>(out.back());
      in_word = true;
      number = true;
      line_start = false;
    } else if (c == '\'' && in_word && number && alnum(last) && more() && alnum(at(i))) {
      // A digit separator: part of the number, and dropped, as a C89
      // compiler has none.
      last = '\'';
      change();
    } else if (c == '#' && line_start) {
      // A directive. The header name of an include is copied as it stands.
      out += '#';
      std::size_t j = i;
      while (blank(at(j)) && j < in.size()) ++j;
      std::size_t name = j;
      while (letter(at(j)) && j < in.size()) ++j;
      std::string_view directive = in.substr(name, j - name);
      while (blank(at(j)) && j < in.size()) ++j;
      bool include = directive == "include" || directive == "include_next" || directive == "import";
      if (include && j < in.size() && (at(j) == '"' || at(j) == '<')) {
        unsigned char close = at(j) == '"' ? '"' : '>';
        std::size_t end = j + 1;
        while (end < in.size() && at(end) != close && at(end) != '\n') ++end;
        if (end < in.size() && at(end) == close) ++end;
        out.append(in.substr(i, end - i));
        i = end;
        not_text(static_cast<unsigned char>(out.back()));
      } else {
        not_text('#');
      }
    } else if (c == '"' || c == '\'') {
      // A literal ends at its quote or at a line end that no backslash escapes.
      out += static_cast<char>(c);
      while (more()) {
        unsigned char d = static_cast<unsigned char>(in[i++]);
        out += static_cast<char>(d);
        if (d == c) {
          not_text(d);
          break;
        }
        if (d == '\n') {
          ++line;
          not_text(d);
          line_start = true;
          break;
        }
        if (d == '\\' && more()) {
          if (at(i) == '\n') ++line;
          out += in[i++];
        } else if (pairs(d, i)) {
          unsigned char e = static_cast<unsigned char>(in[i++]);
          out += static_cast<char>(e);
          if (e == '\\') doubled();
        }
      }
    } else if (pairs(c, i)) {
      // A double-byte character; a backslash second byte is doubled.
      unsigned char e = static_cast<unsigned char>(in[i++]);
      out += static_cast<char>(c);
      out += static_cast<char>(e);
      if (e == '\\') doubled();
      // A second byte that can be part of a word is one, as the compiler
      // after the filter, which reads plain bytes, sees it.
      not_text(e);
      in_word = word(e);
      number = false;
    } else if (options.shift_jis && lead(c)) {
      out += static_cast<char>(c);  // a lead byte alone
      not_text(c);
    } else {
      text(c);
    }
  }
  return result;
}

inline std::string filter(std::string_view in, bool nest = true, bool shift_jis = true) {
  return run(in, {.nest = nest, .shift_jis = shift_jis}).out;
}

}  // namespace model

#endif  // DOSTOOLS_TESTS_REFERENCE_MODEL_H
