// SPDX-License-Identifier: MIT
// Every build of the fast paths (portable, the baseline vector build, AVX2
// where the processor has it) against the byte-at-a-time model, on seeded
// random inputs whose interesting bytes land on the 16- and 32-byte edges of
// the vector registers, whole and cut into blocks at every place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "charset.h"
#include "filter.h"
#include "model.h"
#include "simd_builds.h"
#include "stream_support.h"
#include "text_codec.h"
#include "textstream.h"

namespace {

// Pieces that matter to the filter and the streams: comment pairs, literals,
// escapes, line ends, CR (lone and before LF), the end mark, lead bytes and
// bytes just outside their ranges, lead bytes before bytes that cannot be
// their second, binary constants, digit separators and what may follow them,
// directives and header names (with Shift_JIS names), blanks; a backslash
// before blanks, runs of lead bytes, and EUC-JP characters (a pair, SS2, SS3).
const std::vector<std::string> kPieces = {
    "/",
    "*",
    "/*",
    "*/",
    "//",
    "\"",
    "'",
    "\\",
    "\n",
    "\r",
    "\r\n",
    "\x1a",
    "0b",
    "0B",
    "0b101",
    "01",
    "x",
    " ",
    "u",
    "_",
    ".",
    "\x81",
    "\x95",
    "\x9f",
    "\xe0",
    "\xfc",
    "\x80",
    "\xa0",
    "\xfd",
    "\x95\x5c",
    "abcdefgh",
    "        ",
    "\x95\x22",
    "\x81'",
    "\x95\n",
    "\x95\x7f",
    "\xe0\xfd",
    "\x9f\x3f",
    "\x95\x40",
    "\xfc\xfc",
    "\x81\x80",
    "0b1'0",
    "'1",
    "1'000",
    "0b'1",
    "0b1'2",
    "0b1';",
    "L'x'",
    "u8",
    "0xFF'FF",
    "1'a'",
    "0'7",
    "#",
    "\t",
    "#include",
    "include",
    "# import <",
    "#include_next",
    "<",
    ">",
    "\n#include \"",
    "\n  #  include <\x95\x5c//x.h>",
    "\n#include \"\x95\x5c.h\" // c",
    "#define",
    "2",
    "e",
    // Runs whose output is longer than they are.
    "//\n",
    "\n\n\n\n",
    "0b1",
    "/**/",
    "*/ */",
    // The end of a line comment, and the line after it.
    "\\ ",
    "\\\t",
    "\t//",
    "\x81\x81",
    "\xa4\xe8",
    "\x8e\xb1",
    "\x8f\xa1\xa1",
};

// An input of random pieces, with a chosen piece moved onto a register edge.
std::string random_input(std::mt19937& random) {
  std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
  std::uniform_int_distribution<std::size_t> count(0, 120);
  std::string in;
  for (std::size_t n = count(random); n > 0; --n) in += kPieces[piece(random)];
  for (std::size_t edge : {15u, 16u, 31u, 32u, 63u, 64u}) {
    if (edge < in.size() && random() % 2 == 0) {
      const std::string& p = kPieces[piece(random)];
      in.replace(edge - std::min<std::size_t>(edge, p.size() / 2), p.size(), p);
    }
  }
  return in;
}

std::string filtered(std::string_view text, srcfilter::FilterOptions options, const srcfilter::Scanner& scanner,
                     std::size_t cut) {
  srcfilter::FilterState state(options, scanner);
  std::string out;
  srcfilter::filter_block(state, text.substr(0, cut), out);
  srcfilter::filter_block(state, text.substr(cut), out);
  srcfilter::filter_end(state, out);
  return out;
}

// Raw input that is mostly clean CR LF text: random text written with CR LF
// line ends, with now and then a lone CR, a lone LF or an end mark put in,
// so that some blocks of it are clean and others not.
std::string random_crlf_input(std::mt19937& random) {
  std::string raw = model::encode(model::decode(random_input(random)));
  static const std::string kFlaws[] = {"\r", "\n", "\x1a", "\r\r\n", "\n\r"};
  for (int flaws = static_cast<int>(random() % 4) - 1; flaws > 0 && !raw.empty(); --flaws) {
    raw.insert(random() % raw.size(), kFlaws[random() % std::size(kFlaws)]);
  }
  return raw;
}

// What the reader's single pass must say of a block, byte by byte.
textstream::Form expected_form(std::string_view raw) {
  bool clean = raw.find('\x1a') == std::string_view::npos;
  for (std::size_t i = 0; clean && i < raw.size(); ++i) {
    if (raw[i] == '\r') clean = i + 1 < raw.size() && raw[i + 1] == '\n';
    if (raw[i] == '\n') clean = i > 0 && raw[i - 1] == '\r';
  }
  if (clean) return textstream::Form::CrLf;
  if (raw.find_first_of(std::string_view("\r\x1a", 2)) == std::string_view::npos) return textstream::Form::NoCr;
  return textstream::Form::Mixed;
}

void expect_noted(const srcfilter::NotedLines& noted, const std::vector<std::size_t>& expected,
                  std::string_view what, std::string_view text) {
  ASSERT_EQ(noted.count, expected.size()) << what << ": " << text;
  for (std::size_t k = 0; k < expected.size() && k < srcfilter::kNotedLines; ++k) {
    ASSERT_EQ(noted.first[k], expected[k]) << what << ": " << text;
  }
}

// The charsets that a watched input reads as.
struct ReadsAs {
  bool utf8 = false;
  bool euc_jp = false;
};

// What a run watches for in `text`: only with Shift_JIS, when asked.
ReadsAs reads_as(std::string_view text, bool watched, charset::Charset chosen) {
  if (!watched || !charset::has_lead_bytes(chosen)) return {};
  return {model::reads_as_utf8(text), model::reads_as_euc_jp(text)};
}

// The findings of the filter are the model's: the comment left open and
// whether it held an inner opener, the lines that C99 would join to a line
// comment, the bare "0b" lines, the backslashes doubled and the line of the
// first, the line of the first change, and the charsets the input reads as.
void expect_findings(const srcfilter::Findings& found, const model::Result& expected, ReadsAs reads,
                     std::string_view text) {
  ASSERT_EQ(found.unclosed_comment_line.value_or(0), expected.open_comment_line) << text;
  ASSERT_EQ(found.unclosed_comment_nested, expected.open_comment_nested) << text;
  expect_noted(found.joined_lines, expected.joined_lines, "joined lines", text);
  expect_noted(found.bare_binaries, expected.bare_binaries, "bare 0b", text);
  ASSERT_EQ(found.doubled, expected.doubled) << text;
  ASSERT_EQ(found.first_doubled_line, expected.first_doubled_line) << text;
  ASSERT_EQ(found.first_change_line.value_or(0), expected.first_change_line) << text;
  ASSERT_EQ(found.reads_as_utf8, reads.utf8) << text;
  ASSERT_EQ(found.reads_as_euc_jp, reads.euc_jp) << text;
}

// Every scanner filters `text` (read as Shift_JIS) as the model does, cut
// in two at every place, with the charsets watched and not.
void expect_like_model_at_every_cut(const std::string& text, const model::Result& expected) {
  for (const srcfilter::Scanner* scanner : srcfilter::scanners()) {
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      for (bool watch : {true, false}) {
        srcfilter::FilterState state({.watch_utf8 = watch}, *scanner);
        std::string out;
        srcfilter::filter_block(state, std::string_view(text).substr(0, cut), out);
        srcfilter::filter_block(state, std::string_view(text).substr(cut), out);
        srcfilter::Findings found = srcfilter::filter_end(state, out);
        ASSERT_EQ(out, expected.out) << scanner->name << " cut at " << cut;
        expect_findings(found, expected, reads_as(text, watch, charset::Charset::ShiftJis), text);
      }
    }
  }
}

// Raw input through one build's codec and scanner block by block, as a run
// does: a clean CR LF block filtered as it stands, a block without CR
// filtered as read and encoded, any other decoded first; the cuts fall
// wherever `cuts` says, between a CR and its LF too.
std::string filtered_in_blocks(std::string_view raw, srcfilter::FilterOptions options,
                               const srcfilter::Scanner& scanner, const textstream::Codec& codec,
                               const std::vector<std::size_t>& cuts, srcfilter::Findings& found) {
  srcfilter::FilterState state(options, scanner);
  std::string out;
  std::string text;
  std::size_t at = 0;
  for (std::size_t k = 0; at < raw.size(); ++k) {
    std::size_t end = k < cuts.size() ? std::min(raw.size(), std::max(at, cuts[k])) : raw.size();
    std::string_view block = raw.substr(at, end - at);
    at = end;
    const auto* in = reinterpret_cast<const unsigned char*>(block.data());
    textstream::Survey survey;
    textstream::Form form = codec.classify(in, block.size(), &survey);
    EXPECT_EQ(form, expected_form(block)) << codec.name << ": " << block;
    text.clear();
    if (form == textstream::Form::CrLf) {
      // The survey that the filter takes on trust: its count of line ends
      // names the lines of the findings, and "ASCII" lets it skip the UTF-8 check.
      EXPECT_EQ(survey.line_ends, static_cast<std::size_t>(std::count(block.begin(), block.end(), '\n')))
          << codec.name << ": " << block;
      EXPECT_EQ(survey.ascii, std::all_of(block.begin(), block.end(), [](char c) { return (c & 0x80) == 0; }))
          << codec.name << ": " << block;
      srcfilter::filter_block(state, block, out, srcfilter::LineEnd::CrLf, survey);
      continue;
    }
    std::string decoded(block.size() + textstream::kCodecSlack, '\0');
    textstream::Decoded got = codec.decode(in, block.size(), reinterpret_cast<unsigned char*>(decoded.data()));
    if (form == textstream::Form::NoCr) {
      EXPECT_EQ(decoded.substr(0, got.size), block) << codec.name;
    }
    srcfilter::filter_block(state, form == textstream::Form::NoCr ? block : decoded.substr(0, got.size), text);
    out += model::encode(text);
    if (got.ended) break;
  }
  text.clear();
  found = srcfilter::filter_end(state, text);
  return out + model::encode(text);
}

constexpr charset::Charset kCharsets[] = {charset::Charset::ShiftJis, charset::Charset::Utf8,
                                          charset::Charset::SingleByte};

TEST(Differential, EveryScannerFiltersLikeTheModelWhereverTheInputIsCut) {
  std::mt19937 random(20261220);
  // How many inputs hold each finding, so that the rounds test both answers.
  std::size_t bare = 0;
  std::size_t nested = 0;
  std::size_t unchanged = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string text = model::decode(random_input(random));
    const model::Result sample = model::run(text, {});
    bare += sample.bare_binaries.empty() ? 0u : 1u;
    nested += sample.open_comment_nested ? 1u : 0u;
    unchanged += sample.first_change_line == 0 ? 1u : 0u;
    for (bool nest : {true, false}) {
      for (charset::Charset chosen : kCharsets) {
        const bool pairs = charset::has_lead_bytes(chosen);
        const model::Result expected = model::run(text, {.nest = nest, .shift_jis = pairs});
        for (const srcfilter::Scanner* scanner : srcfilter::scanners()) {
          const bool watched = round % 2 == 0;
          const ReadsAs reads = reads_as(text, watched, chosen);
          for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            srcfilter::FilterState state({.nest = nest, .charset = chosen, .watch_utf8 = watched}, *scanner);
            std::string out;
            srcfilter::filter_block(state, std::string_view(text).substr(0, cut), out);
            srcfilter::filter_block(state, std::string_view(text).substr(cut), out);
            srcfilter::Findings found = srcfilter::filter_end(state, out);
            ASSERT_EQ(out, expected.out) << scanner->name << (nest ? "" : " --no-nest") << " charset "
                                         << static_cast<int>(chosen) << " cut at " << cut << ": " << text;
            expect_findings(found, expected, reads, text);
          }
        }
      }
    }
  }
  EXPECT_GT(bare, 40u);
  EXPECT_GT(nested, 10u);
  EXPECT_GT(unchanged, 10u);
  EXPECT_LT(bare, 360u);
}

// Lines of line comments whose text ends in bytes that matter (a backslash,
// blanks, lead bytes: runs of them, and one before a byte that is no second
// byte), and the lines that may follow them: blank, another comment, code.
const std::vector<std::string> kCommentTails = {"x", "\x81", "\x95",     "\xe0",     "\x7f", "\\",
                                                " ", "\t",   "\x81\x81", "\xa4\xe8", "*",    "/"};
const std::vector<std::string> kOtherLines = {"",  "  ",   "\t// c", "//",    "x;",  " /",
                                              "/", "/* a", "*/",     "\"s\\", "0b;", " \t x"};

std::string comment_lines(std::mt19937& random) {
  std::string text;
  for (std::size_t lines = 1 + random() % 6; lines > 0; --lines) {
    if (random() % 2 == 0) {
      text += random() % 3 == 0 ? "x; //" : "//";
      for (std::size_t n = random() % 5; n > 0; --n) text += kCommentTails[random() % kCommentTails.size()];
      if (random() % 3 != 0) text += "\\";
      for (std::size_t n = random() % 3; n > 0; --n) text += random() % 2 == 0 ? " " : "\t";
    } else {
      text += kOtherLines[random() % kOtherLines.size()];
    }
    if (lines > 1 || random() % 2 == 0) text += "\n";
  }
  return text;
}

// The lines that C99 would join to a line comment, in every build and
// charset, wherever the input is cut: the blanks after the backslash, the
// lead bytes before it and the next line's first bytes may each fall in
// another block. CR LF text is filtered as it stands.
TEST(Differential, EveryScannerFindsTheJoinedLinesLikeTheModelWhereverTheInputIsCut) {
  std::mt19937 random(99);
  std::size_t joined = 0;
  for (int round = 0; round < 300; ++round) {
    const std::string text = comment_lines(random);
    const std::string crlf = model::encode(text);
    for (charset::Charset chosen : kCharsets) {
      const model::Result expected = model::run(text, {.shift_jis = charset::has_lead_bytes(chosen)});
      joined += expected.joined_lines.empty() ? 0u : 1u;
      for (const srcfilter::Scanner* scanner : srcfilter::scanners()) {
        for (bool as_crlf : {false, true}) {
          const std::string& in = as_crlf ? crlf : text;
          for (std::size_t cut = 0; cut <= in.size(); ++cut) {
            if (as_crlf && cut > 0 && in[cut - 1] == '\r') continue;  // never between a CR and its LF
            srcfilter::FilterState state({.charset = chosen}, *scanner);
            std::string out;
            const srcfilter::LineEnd line_end = as_crlf ? srcfilter::LineEnd::CrLf : srcfilter::LineEnd::Lf;
            srcfilter::filter_block(state, std::string_view(in).substr(0, cut), out, line_end);
            srcfilter::filter_block(state, std::string_view(in).substr(cut), out, line_end);
            srcfilter::Findings found = srcfilter::filter_end(state, out);
            ASSERT_EQ(as_crlf ? model::decode(out) : out, expected.out) << scanner->name << " cut at " << cut;
            expect_findings(found, expected, {}, in);
          }
        }
      }
    }
  }
  EXPECT_GT(joined, 150u);
  EXPECT_LT(joined, 3 * 300u - 150);
}

// Both paths of a run against the model: clean CR LF blocks filtered as they
// stand and the others decoded, mixed in one input, cut at random and right
// between the CR and the LF of each pair in turn.
TEST(Differential, CrLfBlocksAsReadAndDecodedBlocksGiveTheModelsBytes) {
  std::mt19937 random(17170);
  for (int round = 0; round < 600; ++round) {
    const std::string raw = random_crlf_input(random);
    const bool nest = random() % 2 == 0;
    const charset::Charset chosen = kCharsets[random() % 3];
    const model::Result expected = model::run(model::decode(raw),
                                              {.nest = nest, .shift_jis = charset::has_lead_bytes(chosen)});
    const std::string want = model::encode(expected.out);
    std::vector<std::vector<std::size_t>> cuttings;
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < raw.size();) cuts.push_back(at += 1 + random() % 90);
    cuttings.push_back(cuts);
    for (std::size_t pair = raw.find("\r\n"); pair != std::string::npos && cuttings.size() < 12;
         pair = raw.find("\r\n", pair + 1)) {
      cuttings.push_back({pair / 2, pair + 1});
    }
    for (const srcfilter::Scanner* scanner : srcfilter::scanners()) {
      for (const textstream::Codec* codec : textstream::codecs()) {
        if (std::string_view(codec->name) != scanner->name) continue;
        for (const std::vector<std::size_t>& cutting : cuttings) {
          srcfilter::Findings found;
          ASSERT_EQ(filtered_in_blocks(raw, {.nest = nest, .charset = chosen, .watch_utf8 = true}, *scanner,
                                       *codec, cutting, found),
                    want)
              << scanner->name << (nest ? "" : " --no-nest") << " charset " << static_cast<int>(chosen) << ": "
              << raw;
          // A line comment's backslash is found before the CR of its line end too.
          expect_findings(found, expected, reads_as(model::decode(raw), true, chosen), raw);
        }
      }
    }
  }
}

// The same through the reader and the writer of a run, with read blocks of
// every small size, so that the reader's own cuts fall between pairs.
TEST(Differential, ARunThroughTheStreamsGivesTheModelsBytesForEveryReadSize) {
  std::mt19937 random(1717);
  for (int round = 0; round < 150; ++round) {
    const std::string raw = random_crlf_input(random);
    const model::Result expected = model::run(model::decode(raw), {});
    for (std::size_t block : {1u, 2u, 3u, 5u, 16u, 33u, 64u, 65u}) {
      textstream::TextReader reader(testsupport::descriptor_holding(raw), true, block);
      const int output = testsupport::temporary_descriptor();
      {
        textstream::TextWriter writer(output, false, 2 * block + 5);
        srcfilter::RunReport report = srcfilter::run_filter(reader, writer);
        ASSERT_EQ(report.result, srcfilter::RunResult::Ok);
        expect_findings(report.findings, expected, {}, raw);
        ASSERT_TRUE(writer.close());
      }
      const std::string got = testsupport::contents_of(output);
      close(output);
      ASSERT_EQ(got, model::encode(expected.out)) << "read blocks of " << block << ": " << raw;
    }
  }
}

// Pieces whose output is longer than their input, the most the filter can
// grow (a line comment with nothing in it, a lone LF, a short binary
// constant, a comment followed by its blank), and text that does not grow.
const std::vector<std::string> kGrowing = {"//\r\n", "//\n",   "\n",   "0b1",        "0b1 ", "*/",      "/**/",
                                           "/*x*/",  "\x95\\", "\r\n", "int x;\r\n", "a",    "'\x95\\'"};

std::string growing_input(std::mt19937& random, std::size_t size) {
  std::string in;
  while (in.size() < size) in += kGrowing[random() % kGrowing.size()];
  in.resize(size);
  return in;
}

// A run through the reader and the writer at small sizes of every buffer,
// on inputs from empty to a few blocks whose output grows to twice their
// size: every read, slice and written block crosses its edge
// many times, with rooms asked for near a full buffer.
TEST(Differential, OutputThatGrowsPastEveryBufferGivesTheModelsBytes) {
  std::mt19937 random(2300);
  const textstream::ReadSizes reads[] = {{7, 7}, {64, 16}, {4096, 1024}};
  const std::size_t writes[] = {7, 64, 4096};
  for (std::size_t size :
       {0u, 1u, 2u, 3u, 5u, 7u, 8u, 13u, 63u, 64u, 65u, 200u, 1000u, 4095u, 4096u, 4097u, 8193u, 12289u}) {
    for (int round = 0; round < 2; ++round) {
      const std::string raw = growing_input(random, size);
      const model::Result expected = model::run(model::decode(raw), {});
      const std::string want = model::encode(expected.out);
      for (const textstream::ReadSizes& read : reads) {
        for (std::size_t write : writes) {
          textstream::TextReader reader(testsupport::descriptor_holding(raw), true, read);
          const int output = testsupport::temporary_descriptor();
          {
            textstream::TextWriter writer(output, false, write);
            srcfilter::RunReport report = srcfilter::run_filter(reader, writer);
            ASSERT_EQ(report.result, srcfilter::RunResult::Ok);
            ASSERT_EQ(report.findings.unclosed_comment_line.value_or(0), expected.open_comment_line);
            ASSERT_TRUE(writer.close());
          }
          std::string got = testsupport::contents_of(output);
          close(output);
          ASSERT_EQ(got, want) << "reads of " << read.block << ", slices of " << read.slice << ", writes of "
                               << write << ": " << raw;
        }
      }
    }
  }
}

// Pieces of UTF-8 text: ASCII, with line ends in both forms, runs long
// enough for whole registers, characters of two to four bytes (some whose
// bytes Shift_JIS pairs, one before a backslash), and now and then a
// sequence that breaks the form (overlong, a surrogate, past U+10FFFF, a
// stray continuation byte, one cut short).
const std::vector<std::string> kUtf8Pieces = {
    "a",
    " ",
    "abcdefghijklmnopqrstuvwxyz012345",
    "\n",
    "\r\n",
    "\"",
    "\\",
    "// c",
    "\\\n",
    "\xc3\x9f",
    "\xc3\x9f\\n",
    "\xc3\xa9",
    "\xe2\x86\x91",
    "\xe8\xa1\xa8",
    "\xe3\x82\xbd",
    "\xf0\x9f\x98\x80",
    "\xf4\x8f\xbf\xbf",
    "\xed\x9f\xbf",
    "\xef\xbb\xbf",
};
const std::vector<std::string> kBrokenUtf8 = {"\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                              "\x80",     "\xc3",         "\xe2\x86",     "\xf5\x80\x80\x80",
                                              "\xff"};

// Whether the input reads as UTF-8, and the backslashes doubled, in every
// build, wherever the input is cut, even inside a sequence: a register of
// ASCII is tested once, and a sequence runs on into the next block.
TEST(Differential, EveryScannerTellsUtf8LikeTheModelWhereverTheInputIsCut) {
  std::mt19937 random(8);
  std::uniform_int_distribution<std::size_t> piece(0, kUtf8Pieces.size() - 1);
  std::size_t utf8_inputs = 0;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (std::size_t n = random() % 60; n > 0; --n) text += kUtf8Pieces[piece(random)];
    if (round % 3 == 0 && !text.empty()) {
      text.insert(random() % text.size(), kBrokenUtf8[random() % kBrokenUtf8.size()]);
    }
    if (round % 5 == 0) text += kBrokenUtf8[random() % kBrokenUtf8.size()];  // at the very end
    const model::Result expected = model::run(text, {});
    const bool utf8 = model::reads_as_utf8(text);
    utf8_inputs += utf8 ? 1 : 0;
    ASSERT_NO_FATAL_FAILURE(expect_like_model_at_every_cut(text, expected));
  }
  EXPECT_GT(utf8_inputs, 100u);  // the rounds test both answers
}

// Pieces of EUC-JP text: ASCII, line ends, pairs (some whose second byte
// Shift_JIS reads as a lead byte, one before a backslash: "よ\\n" is A4 E8 5C
// 6E), SS2 and SS3 characters, a character valid in UTF-8 too (C3 A9), and
// now and then one that breaks the form (cut short, SS2 past 0xDF, a byte
// that begins nothing).
const std::vector<std::string> kEucJpPieces = {
    "a",
    " ",
    "abcdefghijklmnopqrstuvwxyz012345",
    "\n",
    "\r\n",
    "\"",
    "\\",
    "// c",
    "\xa4\xe8",
    "\xa4\xe8\\n",
    "\xa4\xe2\\\\Z",
    "\xb0\xa1",
    "\xfe\xfe",
    "\x8e\xb1",
    "\x8e\xdf",
    "\x8f\xa1\xa1",
    "\x8f\xfe\xfe",
    "\xc3\xa9",
};
const std::vector<std::string> kBrokenEucJp = {"\xa4", "\x8e\xe0", "\x8f\xa1", "\x80",    "\xa0",
                                               "\xff", "\x8e",     "\xa4\x5c", "\x95\x5c"};

// Whether the input reads as EUC-JP (and as UTF-8), and the backslashes
// doubled, in every build, wherever the input is cut, even inside a character.
TEST(Differential, EveryScannerTellsEucJpLikeTheModelWhereverTheInputIsCut) {
  std::mt19937 random(20);
  std::uniform_int_distribution<std::size_t> piece(0, kEucJpPieces.size() - 1);
  std::size_t euc_jp_inputs = 0;
  std::size_t warned = 0;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (std::size_t n = random() % 60; n > 0; --n) text += kEucJpPieces[piece(random)];
    text = model::decode(text);
    if (round % 3 == 0 && !text.empty()) {
      text.insert(random() % text.size(), kBrokenEucJp[random() % kBrokenEucJp.size()]);
    }
    if (round % 5 == 0) text += kBrokenEucJp[random() % kBrokenEucJp.size()];  // at the very end
    const model::Result expected = model::run(text, {});
    const bool euc_jp = model::reads_as_euc_jp(text);
    euc_jp_inputs += euc_jp ? 1u : 0u;
    warned += euc_jp && expected.doubled > 0 ? 1u : 0u;
    ASSERT_NO_FATAL_FAILURE(expect_like_model_at_every_cut(text, expected));
  }
  // The rounds test both answers, and inputs that would warn.
  EXPECT_GT(euc_jp_inputs, 100u);
  EXPECT_LT(euc_jp_inputs, 250u);
  EXPECT_GT(warned, 50u);
}

// Binary constants around the widest that is converted, with separators,
// cut into blocks around the digit where the limit falls.
TEST(Differential, BinaryConstantsAroundTheWidestConvertedOne) {
  std::mt19937 random(4096);
  const std::vector<std::string> tails = {";", "u", "2", "'", "';", "'1;", "'2", "'x'", "\n// c\n", ""};
  for (std::size_t digits : {4094u, 4095u, 4096u, 4097u, 4098u, 5000u}) {
    for (const std::string& tail : tails) {
      std::string constant = "x = 0b";
      for (std::size_t d = 0; d < digits; ++d) {
        constant += random() % 2 == 0 ? '0' : '1';
        if (d + 1 < digits && random() % 5 == 0) constant += '\'';
      }
      const std::string text = constant + tail;
      const std::string expected = model::filter(text);
      for (const srcfilter::Scanner* scanner : srcfilter::scanners()) {
        for (std::size_t cut : {std::size_t{0}, std::size_t{7}, text.size() / 2, text.size() - 1,
                                text.size() - tail.size(), text.size()}) {
          ASSERT_EQ(filtered(text, {}, *scanner, cut), expected) << scanner->name << " " << digits << tail;
        }
      }
    }
  }
}

// The line ends are tallied a register at a time in bytes that would wrap
// past 255: every register holds line ends here, and the sizes cross the
// places where the tallies are added up, in the pass that tells a CR LF block
// and in the filter's own count, and the filter names the line of a comment
// left open after all of them.
TEST(Differential, LineEndsAreCountedExactlyInLongBlocks) {
  for (std::size_t lines : {1000u, 3968u, 4000u, 8064u, 8200u, 40000u}) {
    std::string crlf;
    for (std::size_t k = 0; k < lines; ++k) crlf += "\r\n";
    const auto* in = reinterpret_cast<const unsigned char*>(crlf.data());
    for (const textstream::Codec* codec : textstream::codecs()) {
      textstream::Survey survey;
      ASSERT_EQ(codec->classify(in, crlf.size(), &survey), textstream::Form::CrLf) << codec->name;
      EXPECT_EQ(survey.line_ends, lines) << codec->name << ", " << lines << " lines";
    }
    const std::string lf(lines, '\n');
    const std::string open = lf + "/* left open";
    for (const srcfilter::Scanner* scanner : srcfilter::scanners()) {
      EXPECT_EQ(scanner->count_line_ends(reinterpret_cast<const unsigned char*>(lf.data()), lf.size()), lines)
          << scanner->name << ", " << lines << " lines";
      srcfilter::FilterState state({}, *scanner);
      std::string out;
      srcfilter::filter_block(state, open, out);
      EXPECT_EQ(srcfilter::filter_end(state, out).unclosed_comment_line, lines + 1) << scanner->name;
    }
  }
}

TEST(Differential, EveryCodecDecodesAndEncodesLikeTheModel) {
  std::mt19937 random(4242);
  for (int round = 0; round < 2000; ++round) {
    const std::string raw = random_input(random);
    const auto* in = reinterpret_cast<const unsigned char*>(raw.data());
    for (const textstream::Codec* codec : textstream::codecs()) {
      std::string out(raw.size() + textstream::kCodecSlack, '\0');
      textstream::Decoded decoded = codec->decode(in, raw.size(), reinterpret_cast<unsigned char*>(out.data()));
      ASSERT_EQ(out.substr(0, decoded.size), model::decode(raw)) << codec->name << ": " << raw;
      ASSERT_EQ(decoded.ended, raw.find('\x1a') != std::string::npos) << codec->name;

      std::string wide(2 * raw.size() + textstream::kCodecSlack, '\0');
      std::size_t size = codec->encode(in, raw.size(), reinterpret_cast<unsigned char*>(wide.data()));
      ASSERT_EQ(wide.substr(0, size), model::encode(raw)) << codec->name << ": " << raw;
    }
  }
}

// The vector build of this kind of processor is among those the tests hold to
// the model, so that a port is not left out by a wrong guard.
TEST(Differential, TheBuildsOfThisProcessorAreAllThere) {
  std::vector<std::string> scanner_names;
  for (const srcfilter::Scanner* scanner : srcfilter::scanners()) scanner_names.emplace_back(scanner->name);
  std::vector<std::string> codec_names;
  for (const textstream::Codec* codec : textstream::codecs()) codec_names.emplace_back(codec->name);
  std::vector<std::string> expected = {"portable"};
#if defined(DOSTOOLS_NO_SIMD)
#elif defined(__x86_64__)
  expected.emplace_back("sse2");
  if (__builtin_cpu_supports("avx2")) expected.emplace_back("avx2");
#elif defined(__aarch64__)
  expected.emplace_back("neon");
#endif
  EXPECT_EQ(scanner_names, expected);
  EXPECT_EQ(codec_names, expected);
  // The build in use is the fastest, or the one that the environment forces
  // (the test run repeats this test once per build, forcing each).
  const char* forced = std::getenv(simd::kVariable);
  const std::string in_use = forced != nullptr && *forced != '\0' ? forced : expected.back();
  EXPECT_EQ(std::string(srcfilter::best_scanner().name), in_use);
  EXPECT_EQ(std::string(textstream::best_codec().name), in_use);
  EXPECT_FALSE(srcfilter::build_error());
}

// The model itself, on answers worked out by hand.
TEST(Differential, TheModelGivesTheKnownAnswers) {
  EXPECT_EQ(model::filter("puts(\"Gr\xc3\xb6\xc3\x9f\\n\"); // x\n", true, false),
            "puts(\"Gr\xc3\xb6\xc3\x9f\\n\"); /* x*/\n");
  EXPECT_EQ(model::filter("\"\x81\"; // up\n"), "\"\x81\"; /* up*/\n");
  EXPECT_EQ(model::filter("#include \"\x95\\.h\" // c\n"), "#include \"\x95\\.h\" /* c*/\n");
  EXPECT_EQ(model::filter("0b1010'1010 0b1'0000'0000 0b'1 0b1'2 0b1'; 1'000 L'x'"),
            "0xaa 0x0100 0b1 0b12 0x01'; 1'000 L'x'");
  EXPECT_EQ(model::filter("1'000'000 0xFF'FF 0'7 1.5'0e3;\n1'a';\n1''2;\nL'x' u8'x' x1'2 '1' 1'"),
            "1000000 0xFFFF 07 1.50e3;\n1a';\n1''2;\nL'x' u8'x' x1'2 '1' 1'");
  EXPECT_EQ(model::run("a\n/* b\n/* c */\n", {}).open_comment_line, 2u);
  EXPECT_EQ(model::filter("x; // a */ b\n0b101u /* a /* b */ c */\"s\n// c"),
            "x; /* a * / b*/\n0x05u /* a /* b */ c */ \"s\n/* c*/");
  EXPECT_EQ(model::filter("/* a /* b */ 0b1021 '\x95\\'", false), "/* a /* b */  0b1021 '\x95\\\\'");
  EXPECT_EQ(model::decode("a\r\nb\x1a\r\n"), "a\nb");
  EXPECT_EQ(model::encode("a\nb\r"), "a\r\nb\r");
}

}  // namespace
