// SPDX-License-Identifier: MIT
// The filter core: the model's bytes from every build of the scanner, however
// the input is cut into blocks; no CR
// added, no line end added or lost, no line comment left behind, every line
// comment closed, and no literal running past a line end; with and without
// nested comments.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "filter.h"
#include "fuzz_support.h"
#include "model.h"
#include "shift_jis.h"

using fuzzsupport::require;

namespace {

bool is_lead(unsigned char c) { return shift_jis::is_lead_byte(c); }
bool is_trail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Well-formed Shift_JIS, with no backslash escaping a lead byte: text in which
// a compiler that knows the encoding and one that sees plain bytes (after the
// filter has doubled the backslashes) find the same literals and comments.
bool well_formed(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (is_lead(c)) {
      if (i + 1 == text.size() || !is_trail(static_cast<unsigned char>(text[i + 1]))) return false;
      ++i;
    } else if (c == '\\' && i + 1 < text.size() && is_lead(static_cast<unsigned char>(text[i + 1]))) {
      return false;
    }
  }
  return true;
}

enum class Where { Text, LineComment, BlockComment, Literal };

struct Scan {
  Where end = Where::Text;   // where the text ends
  bool line_comment = false; // a "//" outside literals and comments was seen
  int unclosed_literals = 0; // literals that a line end ended
};

// Follows literals and block comments the way a C compiler does, one byte at a
// time: a line end that no backslash escapes ends an open literal. With
// `pairs`, a Shift_JIS lead byte takes the next byte along (but not a line end
// in a literal); with `nest`, block comments nest.
Scan scan(std::string_view text, bool pairs, bool nest) {
  Scan result;
  Where where = Where::Text;
  unsigned char delimiter = 0;
  unsigned char prev = 0;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    switch (where) {
      case Where::Text:
        if (c == '/' && next == '/' && i + 1 < text.size()) {
          result.line_comment = true;
          where = Where::LineComment;
          ++i;
        } else if (c == '/' && next == '*' && i + 1 < text.size()) {
          where = Where::BlockComment;
          depth = 1;
          prev = ' ';
          ++i;
        } else if (c == '"' || c == '\'') {
          where = Where::Literal;
          delimiter = c;
        } else if (pairs && is_lead(c)) {
          ++i;
        }
        break;
      case Where::LineComment:
        if (c == '\n') where = Where::Text;
        break;
      case Where::BlockComment:
        if (prev == '*' && c == '/') {
          if (--depth == 0) {
            where = Where::Text;
            break;
          }
          c = ' ';
        } else if (prev == '/' && c == '*' && nest) {
          ++depth;
          c = ' ';
        }
        prev = c;
        break;
      case Where::Literal:
        if (c == delimiter || c == '\n') {
          if (c == '\n') ++result.unclosed_literals;
          where = Where::Text;
        } else if (c == '\\' || (pairs && is_lead(c) && next != '\n')) {
          ++i;
        }
        break;
    }
  }
  result.end = where;
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input =
      model::decode(std::string_view(reinterpret_cast<const char*>(data), size));
  // The last byte picks the block size and whether comments nest.
  const unsigned pick = size == 0 ? 0 : data[size - 1];
  const srcfilter::FilterOptions options{.nest = (pick & 0x80) == 0};
  const std::string whole = srcfilter::filter_text(input, options);

  require(whole == model::filter(input, options.nest), "the filter gives the model's bytes");

  // Every build of the scanner, with the input cut into blocks of a size that
  // the input picks.
  const std::size_t block = 1 + (pick & 0x7f) % 67;
  for (const srcfilter::Scanner* scanner : srcfilter::scanners()) {
    srcfilter::FilterState state(options, *scanner);
    std::string cut;
    for (std::size_t at = 0; at < input.size(); at += block) {
      srcfilter::filter_block(state, std::string_view(input).substr(at, block), cut);
    }
    srcfilter::filter_end(state, cut);
    require(cut == whole, "every scanner gives the same bytes, however the input is cut");
  }

  require(whole.find('\r') == std::string::npos, "no CR is added");
  require(std::count(whole.begin(), whole.end(), '\n') == std::count(input.begin(), input.end(), '\n'),
          "every line end stays, and none is added");
  require(fuzzsupport::only_crlf_line_ends(model::encode(whole)),
          "written output has CR LF line ends only");
  // The output is read as plain bytes, as the compiler after the filter reads it.
  if (!well_formed(input)) return 0;
  Scan before = scan(input, true, options.nest);
  Scan after = scan(whole, false, options.nest);
  require(!after.line_comment, "no line comment survives outside literals and comments");
  require(after.unclosed_literals == before.unclosed_literals,
          "the compiler after the filter ends the same literals at line ends");
  if (before.end == Where::Text || before.end == Where::LineComment) {
    require(after.end == Where::Text, "every line comment comes out closed");
  }
  return 0;
}
