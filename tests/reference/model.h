// SPDX-License-Identifier: MIT
// The rules of the text streams and of the filter, one byte at a time, written
// to be read rather than to be fast. The tests and the fuzz targets hold the
// real code, every instruction set's build of it, to these.
#ifndef DOSTOOLS_TESTS_REFERENCE_MODEL_H
#define DOSTOOLS_TESTS_REFERENCE_MODEL_H

#include <cstddef>
#include <string>
#include <string_view>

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

// What writing yields: every LF as CR LF.
inline std::string encode(std::string_view text) {
  std::string bytes;
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

inline bool lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

inline bool word(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '.';
}

// "x" and the value of the binary digits in hexadecimal: two digits for up to
// 8 binary digits, four for up to 16, one for every four beyond.
inline std::string hex(const std::string& digits) {
  std::size_t width = digits.size() <= 8 ? 2 : digits.size() <= 16 ? 4 : (digits.size() + 3) / 4;
  std::string bits = std::string(width * 4 - digits.size(), '0') + digits;
  std::string out = "x";
  for (std::size_t d = 0; d < width; ++d) out += "0123456789abcdef"[std::stoi(bits.substr(d * 4, 4), nullptr, 2)];
  return out;
}

// The filter over the whole decoded input.
inline std::string filter(std::string_view in, bool nest = true) {
  std::string out;
  std::size_t i = 0;
  auto more = [&] { return i < in.size(); };
  auto next = [&] { return static_cast<unsigned char>(in[i]); };
  unsigned char last = '\n';  // the last byte written as ordinary text
  while (more()) {
    unsigned char c = static_cast<unsigned char>(in[i++]);
    if (c == '/' && more() && next() == '/') {
      // A line comment becomes a block comment; a '*' and a '/' that meet in
      // it are kept apart. The line end after it is ordinary text.
      ++i;
      out += "/*";
      unsigned char prev = 0;
      while (more() && next() != '\n') {
        unsigned char d = static_cast<unsigned char>(in[i++]);
        if ((prev == '*' && d == '/') || (prev == '/' && d == '*')) out += ' ';
        out += static_cast<char>(d);
        prev = d;
      }
      out += prev == '/' ? " */" : "*/";
    } else if (c == '/' && more() && next() == '*') {
      // A block comment is copied; the second byte of a counted pair reads as
      // a blank. One space follows it.
      ++i;
      out += "/*";
      int depth = 1;
      unsigned char prev = ' ';
      while (more() && depth > 0) {
        unsigned char d = static_cast<unsigned char>(in[i++]);
        out += static_cast<char>(d);
        if (prev == '*' && d == '/') {
          --depth;
          d = ' ';
        } else if (nest && prev == '/' && d == '*') {
          ++depth;
          d = ' ';
        }
        prev = d;
      }
      if (depth == 0) {
        out += ' ';
        last = ' ';
      }
    } else if (c == '0' && !word(last) && more() && (next() == 'b' || next() == 'B')) {
      // A binary constant, unless a byte that no such constant may hold follows.
      char mark = in[i++];
      std::string digits;
      while (more() && (next() == '0' || next() == '1')) digits += in[i++];
      bool invalid = more() && word(next()) && next() != 'u' && next() != 'U' && next() != 'l' &&
                     next() != 'L';
      out += invalid ? '0' + std::string(1, mark) + digits : '0' + hex(digits);
      last = static_cast<unsigned char>(out.back());
    } else if (c == '"' || c == '\'') {
      // A literal ends at its quote or at a line end that no backslash escapes.
      out += static_cast<char>(c);
      while (more()) {
        unsigned char d = static_cast<unsigned char>(in[i++]);
        out += static_cast<char>(d);
        if (d == c || d == '\n') {
          last = d;
          break;
        }
        if (d == '\\' && more()) {
          out += in[i++];
        } else if (lead(d) && more()) {
          unsigned char e = static_cast<unsigned char>(in[i++]);
          out += static_cast<char>(e);
          if (e == '\n') {
            last = e;
            break;
          }
          if (e == '\\') out += '\\';
        }
      }
    } else {
      out += static_cast<char>(c);
      last = c;
      if (lead(c) && more()) {  // the pair's second byte, a backslash doubled
        unsigned char e = static_cast<unsigned char>(in[i++]);
        out += static_cast<char>(e);
        if (e == '\\') out += '\\';
        last = e;
      }
    }
  }
  return out;
}

}  // namespace model

#endif  // DOSTOOLS_TESTS_REFERENCE_MODEL_H
