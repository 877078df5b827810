// SPDX-License-Identifier: MIT
// The filter core: the model's bytes from every build of the scanner, however
// the input is cut into blocks, and the model's findings (the line of a comment
// left open and whether it held an inner opener, the lines that C99 would join
// to a line comment, bare "0b", backslashes doubled, the first change, UTF-8
// and EUC-JP; a 0x1A that hides text);
// no CR added, no line end added or lost, no line comment left behind, every
// line comment closed, no digit separator left in a number, and no literal
// running past a line end; with and without nested comments, in each charset.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charset.h"
#include "filter.h"
#include "filter_support.h"
#include "fuzz_support.h"
#include "model.h"
#include "shift_jis.h"
#include "stream_support.h"
#include "text_codec.h"
#include "textstream.h"

using fuzzsupport::require;

namespace {

// The lines noted for a warning are the model's: the first ones by line, all by number.
bool same_lines(const srcfilter::NotedLines& noted, const std::vector<std::size_t>& expected) {
  return noted.count == expected.size() &&
         std::equal(noted.first, noted.first + std::min<std::size_t>(noted.count, srcfilter::kNotedLines),
                    expected.begin());
}

bool is_lead(unsigned char c) { return shift_jis::is_lead_byte(c); }
bool is_trail(unsigned char c) { return shift_jis::is_second_byte(c); }
bool is_alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool is_word(unsigned char c) { return is_alnum(c) || c == '_' || c == '$' || c == '.'; }
bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

// Where the header name of an include line that begins at text[i] ('#')
// ends, past its closing quote or '>' or at the line end; 0 when there is none.
std::size_t header_name_end(std::string_view text, std::size_t i) {
  std::size_t j = i + 1;
  while (j < text.size() && is_blank(static_cast<unsigned char>(text[j]))) ++j;
  std::size_t name = j;
  while (j < text.size() && (std::isalpha(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
  std::string_view directive = text.substr(name, j - name);
  while (j < text.size() && is_blank(static_cast<unsigned char>(text[j]))) ++j;
  if (std::find(srcfilter::kIncludeNames.begin(), srcfilter::kIncludeNames.end(), directive) ==
      srcfilter::kIncludeNames.end()) {
    return 0;
  }
  if (j == text.size() || (text[j] != '"' && text[j] != '<')) return 0;
  char close = text[j] == '"' ? '"' : '>';
  std::size_t end = text.find_first_of(std::string{close, '\n'}, j + 1);
  if (end == std::string_view::npos) return text.size();
  return text[end] == close ? end + 1 : end;
}

// No backslash escapes a lead byte: text in which a compiler that knows the
// encoding and one that sees plain bytes (after the filter has doubled the
// backslashes) find the same literals and comments. A lead byte before a
// byte that cannot be its second stands alone for both.
bool well_formed(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    auto next = static_cast<unsigned char>(text[i + 1]);
    if (is_lead(c) && is_trail(next)) {
      ++i;
    } else if (c == '\\' && is_lead(next)) {
      return false;
    }
  }
  return true;
}

enum class Where { Text, LineComment, BlockComment, Literal };

struct Scan {
  Where end = Where::Text;    // where the text ends
  bool line_comment = false;  // a "//" outside literals and comments was seen
  int unclosed_literals = 0;  // literals that a line end ended
  int separators = 0;         // digit separators in numbers
};

// Follows literals and block comments the way a C compiler does, one byte at a
// time: a line end that no backslash escapes ends an open literal, a '\''
// between digits or letters of a number is a digit separator, and the header
// name of an include line is no literal. With `pairs`, a Shift_JIS lead byte
// takes a valid second byte along; with `nest`, block comments nest.
Scan scan(std::string_view text, bool pairs, bool nest) {
  Scan result;
  Where where = Where::Text;
  unsigned char delimiter = 0;
  unsigned char prev = 0;
  int depth = 0;
  bool line_start = true;  // only blanks since the line end, in text
  bool in_word = false;    // the last byte in text is part of a word,
  bool number = false;     // and that word is a number begun by a digit
  unsigned char last = '\n';
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (where == Where::Text) {
      if (c == '\'' && in_word && number && is_alnum(last) && i + 1 < text.size() && is_alnum(next)) {
        last = c;  // a digit separator
        ++result.separators;
        continue;
      }
      if (c == '#' && line_start) {
        if (std::size_t end = header_name_end(text, i); end != 0) {
          i = end - 1;
          in_word = false;
          line_start = false;
          continue;
        }
      }
      if (is_word(c)) {
        if (!in_word) number = c >= '0' && c <= '9';
        in_word = true;
      } else {
        in_word = false;
      }
      line_start = c == '\n' || (line_start && is_blank(c));
      last = c;
    } else {
      in_word = false;
      line_start = false;
    }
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
        } else if (pairs && is_lead(c) && i + 1 < text.size() && is_trail(next)) {
          // A second byte that can be part of a word is one, as a compiler
          // that reads plain bytes sees it.
          ++i;
          in_word = is_word(next);
          number = false;
          last = next;
        }
        break;
      case Where::LineComment:
        if (c == '\n') {
          where = Where::Text;
          line_start = true;
        }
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
          line_start = c == '\n';
        } else if (c == '\\' || (pairs && is_lead(c) && i + 1 < text.size() && is_trail(next))) {
          ++i;
        }
        break;
    }
  }
  result.end = where;
  return result;
}

// Raw input cut into blocks of `block` bytes and filtered as a run does.
std::string filtered_as_read(std::string_view raw, const srcfilter::FilterOptions& options,
                             const srcfilter::Scanner& scanner, const textstream::Codec& codec,
                             std::size_t block) {
  srcfilter::FilterState state(options, scanner);
  std::string out;
  std::string text;
  std::string decoded(block + textstream::kCodecSlack, '\0');
  for (std::size_t at = 0; at < raw.size(); at += block) {
    std::string_view part = raw.substr(at, block);
    const auto* in = reinterpret_cast<const unsigned char*>(part.data());
    textstream::Survey survey;
    textstream::Form form = codec.classify(in, part.size(), &survey);
    if (form == textstream::Form::CrLf) {
      require(fuzzsupport::only_crlf_line_ends(part) && part.find(textstream::kEndMark) == std::string_view::npos,
              "a block taken for clean CR LF text is");
      require(survey.line_ends == static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n')),
              "the survey of a CR LF block counts its line ends");
      require(survey.ascii == std::none_of(part.begin(), part.end(), [](char c) { return (c & 0x80) != 0; }),
              "the survey of a CR LF block tells whether it is ASCII");
      srcfilter::filter_block(state, part, out, srcfilter::LineEnd::CrLf, survey);
      continue;
    }
    textstream::Decoded got = codec.decode(in, part.size(), reinterpret_cast<unsigned char*>(decoded.data()));
    std::string_view plain(decoded.data(), got.size);
    if (form == textstream::Form::NoCr)
      require(plain == part, "a block taken for one without CR decodes to itself");
    text.clear();
    srcfilter::filter_block(state, plain, text);
    out += model::encode(text);
    if (got.ended) break;
  }
  text.clear();
  srcfilter::filter_end(state, text);
  return out + model::encode(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = model::decode(std::string_view(reinterpret_cast<const char*>(data), size));
  // The last byte picks the block size and whether comments nest, the one
  // before it the charset.
  const unsigned pick = size == 0 ? 0 : data[size - 1];
  constexpr charset::Charset kCharsets[] = {charset::Charset::ShiftJis, charset::Charset::Utf8,
                                            charset::Charset::SingleByte};
  const charset::Charset chosen = kCharsets[(size < 2 ? 0 : data[size - 2]) % 3];
  const bool pairs = charset::has_lead_bytes(chosen);
  const srcfilter::FilterOptions options{.nest = (pick & 0x80) == 0, .charset = chosen, .watch_utf8 = true};
  const std::string whole = testsupport::filter_text(input, options);

  const model::Result expected = model::run(input, {.nest = options.nest, .shift_jis = pairs});
  require(whole == expected.out, "the filter gives the model's bytes");

  // Every build of the scanner, with the input cut into blocks of a size that
  // the input picks.
  const std::size_t block = 1 + (pick & 0x7f) % 67;
  for (const srcfilter::Scanner* scanner : srcfilter::scanners()) {
    srcfilter::FilterState state(options, *scanner);
    std::string cut;
    for (std::size_t at = 0; at < input.size(); at += block) {
      srcfilter::filter_block(state, std::string_view(input).substr(at, block), cut);
    }
    srcfilter::Findings found = srcfilter::filter_end(state, cut);
    require(cut == whole, "every scanner gives the same bytes, however the input is cut");
    require(found.unclosed_comment_line.value_or(0) == expected.open_comment_line,
            "the line of a comment left open is the model's");
    require(found.unclosed_comment_nested == expected.open_comment_nested,
            "whether the comment left open held an inner opener is the model's");
    require(same_lines(found.joined_lines, expected.joined_lines),
            "the lines that C99 would join to a line comment are the model's");
    require(same_lines(found.bare_binaries, expected.bare_binaries), "the lines of a bare 0b are the model's");
    require(found.doubled == expected.doubled && found.first_doubled_line == expected.first_doubled_line,
            "the backslashes doubled, and the line of the first, are the model's");
    require(found.first_change_line.value_or(0) == expected.first_change_line,
            "the line of the first change is the model's");
    require(found.reads_as_utf8 == (pairs && model::reads_as_utf8(input)),
            "the input reads as UTF-8 where the model says so");
    require(found.reads_as_euc_jp == (pairs && model::reads_as_euc_jp(input)),
            "the input reads as EUC-JP where the model says so");
    require(!(found.reads_as_utf8 && found.reads_as_euc_jp && found.doubled > 0),
            "no input that reads as UTF-8 and as EUC-JP has a backslash doubled");
  }

  // The raw input as a run reads it, every build: blocks of the same size,
  // clean CR LF ones filtered as they stand, others decoded, filtered and
  // encoded; the blocks fall between the CR and the LF of pairs too.
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const std::string written = model::encode(whole);
  for (const srcfilter::Scanner* scanner : srcfilter::scanners()) {
    for (const textstream::Codec* codec : textstream::codecs()) {
      if (std::string_view(codec->name) != scanner->name) continue;
      require(filtered_as_read(raw, options, *scanner, *codec, block) == written,
              "clean CR LF blocks as read and decoded blocks give the model's bytes");
    }
  }

  // A whole run through the streams, with every buffer of the reader and
  // the writer at a size that the input picks, so that the output grows past
  // the writer's block many times.
  {
    const unsigned char sizes = size < 3 ? 0 : data[size - 3];
    const textstream::ReadSizes reads{fuzzsupport::small_size(sizes), fuzzsupport::small_size(sizes >> 3)};
    textstream::TextReader reader(testsupport::descriptor_holding(raw), true, reads);
    const int output = testsupport::temporary_descriptor();
    {
      textstream::TextWriter writer(output, false, fuzzsupport::small_size(static_cast<unsigned char>(pick >> 4)));
      srcfilter::RunReport report = srcfilter::run_filter(reader, writer, options);
      require(report.result == srcfilter::RunResult::Ok, "the run succeeds");
      require(report.findings.unclosed_comment_line.value_or(0) == expected.open_comment_line,
              "the run finds the model's comment left open");
      // A 0x1A that hides text is told, on its line; one with nothing after
      // it is not. (Padding after it, more 0x1A bytes and line ends, is for
      // the reader to tell.)
      const std::size_t mark = raw.find(textstream::kEndMark);
      if (model::text_after_end_mark(raw)) {
        require(report.findings.end_mark_line == 1 + std::count(input.begin(), input.end(), '\n'),
                "a 0x1A with text after it is told, on its line");
      } else if (mark == std::string::npos || mark + 1 == raw.size()) {
        require(!report.findings.end_mark_line, "no 0x1A with bytes after it, no warning");
      }
      require(writer.close(), "the output is written");
    }
    require(testsupport::contents_of(output) == written, "a run through the streams gives the model's bytes");
    close(output);
  }

  require(whole.find('\r') == std::string::npos, "no CR is added");
  require(std::count(whole.begin(), whole.end(), '\n') == std::count(input.begin(), input.end(), '\n'),
          "every line end stays, and none is added");
  require(fuzzsupport::only_crlf_line_ends(model::encode(whole)), "written output has CR LF line ends only");
  // The output is read as plain bytes, as the compiler after the filter reads it.
  if (pairs && !well_formed(input)) return 0;
  Scan before = scan(input, pairs, options.nest);
  Scan after = scan(whole, false, options.nest);
  require(!after.line_comment, "no line comment survives outside literals and comments");
  require(after.separators == 0, "no digit separator survives in a number");
  require(after.unclosed_literals == before.unclosed_literals,
          "the compiler after the filter ends the same literals at line ends");
  if (before.end == Where::Text || before.end == Where::LineComment) {
    require(after.end == Where::Text, "every line comment comes out closed");
  }
  return 0;
}
