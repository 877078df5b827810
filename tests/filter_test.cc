// SPDX-License-Identifier: MIT
#include "filter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "filter_support.h"
#include "model.h"
#include "stream_support.h"
#include "test_util.h"

namespace {

struct FilterCase {
  std::string in;
  std::string out;
};

// Decoded text in and out: the text streams add and remove the CR bytes.
const FilterCase kCases[] = {
    // Operators after '/' are looked at normally.
    {"a/b a /= b x / *p\n", "a/b a /= b x / *p\n"},
    {"q = a/0b11;", "q = a/0x03;"},
    // Line comments.
    {"x; // note\n", "x; /* note*/\n"},
    {"//\n", "/**/\n"},
    {"// a */ b\n", "/* a * / b*/\n"},
    {"// see /* x\n", "/* see / * x*/\n"},
    {"// path/\n", "/* path/ */\n"},
    {"//*/\n", "/** / */\n"},
    {"/// doc\n", "/*/ doc*/\n"},
    {"// a**/b\n", "/* a** /b*/\n"},
    {"// 'quote \"0b1 \\\ny = 0b1;\n", "/* 'quote \"0b1 \\*/\ny = 0x01;\n"},
    {"// \x95\x5c\n", "/* \x95\x5c*/\n"},
    // Block comments nest and are followed by one space.
    {"/* a /* b */ c */x", "/* a /* b */ c */ x"},
    {"/**/", "/**/ "},
    {"/*/ still open */", "/*/ still open */ "},
    {"/* '\" // 0b1 \x95\x5c */", "/* '\" // 0b1 \x95\x5c */ "},
    {"/* /*/ x */ */y", "/* /*/ x */ */ y"},
    {"/**/0b1", "/**/ 0x01"},
    // Literals.
    {"c = '\"'; s = \"it's\";", "c = '\"'; s = \"it's\";"},
    // A lead byte before a byte that cannot be its second stands alone: the
    // quote closes, the line end ends, the slash opens a comment.
    {"puts(\"\xe2\x86\x91\"); // up\n", "puts(\"\xe2\x86\x91\"); /* up*/\n"},
    {"c = '\x81'; // x\n", "c = '\x81'; /* x*/\n"},
    {"\x95// x\n", "\x95/* x*/\n"},
    {"\x95\n// x\n", "\x95\n/* x*/\n"},
    {"\x95 \\ \x95\t\\ \x95\x7f\\ \x95\xfd\\ \x95\x3f\\", "\x95 \\ \x95\t\\ \x95\x7f\\ \x95\xfd\\ \x95\x3f\\"},
    {"\x95\x40\\ \x95\x7e\\ \x95\x80\\ \x95\xfc\\", "\x95\x40\\ \x95\x7e\\ \x95\x80\\ \x95\xfc\\"},
    {"\"\x95\x7f\\\"\" // x\n", "\"\x95\x7f\\\"\" /* x*/\n"},
    {"\x81\x81\x5c", "\x81\x81\x5c"},
    // A second byte that can be part of a word is one: the compiler after
    // the filter reads plain bytes.
    {"\x83\x41"
     "0b1 \x83\x40"
     "0b1 \xe0\x61"
     "1'1 // c\n",
     "\x83\x41"
     "0b1 \x83\x40"
     "0x01 \xe0\x61"
     "1'1 // c\n"},
    {"\x81\x81\x81\x5c", "\x81\x81\x81\x5c\x5c"},
    // The header name of an include line is copied as it stands.
    {"#include \"\x95\x5c.h\"\n", "#include \"\x95\x5c.h\"\n"},
    {"#include <sys//x.h> // c\n", "#include <sys//x.h> /* c*/\n"},
    {"  #  include_next \"a/*b\\\"// c\nx", "  #  include_next \"a/*b\\\"/* c*/\nx"},
    {"\t#import<\x95\x5c>\"\x95\x5c\"", "\t#import<\x95\x5c>\"\x95\x5c\x5c\""},
    {"#include \"open // x\n// c\n", "#include \"open // x\n/* c*/\n"},
    {"#include\"a\"0b1", "#include\"a\"0x01"},
    {"x #include \"\x95\x5c\"", "x #include \"\x95\x5c\x5c\""},
    {"#define S \"\x95\x5c\"", "#define S \"\x95\x5c\x5c\""},
    {"#includes \"\x95\x5c\"", "#includes \"\x95\x5c\x5c\""},
    {"#include MACRO // c\n", "#include MACRO /* c*/\n"},
    {"#if 0b1\n#if0b1\n", "#if 0x01\n#if0b1\n"},
    {"'a'\n#include \"\x95\x5c\"", "'a'\n#include \"\x95\x5c\""},
    {"'a\n#include \"\x95\x5c\"", "'a\n#include \"\x95\x5c\""},
    // Digit separators.
    {"0b1010'1010 0b1'0000'0000;", "0xaa 0x0100;"},
    {"0b'1 0b1'2 0b1'a 0b1'u;", "0b1 0b12 0b1a 0b1u;"},
    {"0b1';'", "0x01';'"},
    {"0b1''1'", "0x01''1'"},
    {"n = 1'000'000; // c\n", "n = 1000000; /* c*/\n"},
    {"0xFF'FF 1.5'0e3 0'7 1e+5'0 // c\n", "0xFFFF 1.50e3 07 1e+50 /* c*/\n"},
    {"1'0b1 9'0B1", "10b1 90B1"},
    {"L'x' u8'x' x1'2 // c\n", "L'x' u8'x' x1'2 // c\n"},
    {"1' // c\n", "1' // c\n"},
    {"f(1,'a') // c\n", "f(1,'a') /* c*/\n"},
    {"s = \"a\\\"b // 0b1\";", "s = \"a\\\"b // 0b1\";"},
    // A line end that no backslash escapes ends an open literal: a stray quote
    // spoils one line, not the rest of the file.
    {"#error CFG isn't set\n// c\nx = \"http://x\"; 0b1\n",
     "#error CFG isn't set\n/* c*/\nx = \"http://x\"; 0x01\n"},
    {"s = \"a\\\n// b\";\n", "s = \"a\\\n// b\";\n"},
    {"c = '\x95\n// x\n", "c = '\x95\n/* x*/\n"},
    {"\"\n0b1", "\"\n0x01"},
    {"s = \"\\\x95\" x;", "s = \"\\\x95\" x;"},
    {"'0b1'0b1", "'0b1'0x01"},
    // Shift_JIS lead bytes.
    {"\x95\x5c", "\x95\x5c\x5c"},
    {"\"\x95\x5c\"", "\"\x95\x5c\x5c\""},
    {"\x81\"x", "\x81\"x"},
    {"\x81\\ \x9f\\ \xe0\\ \xfc\\", "\x81\\\\ \x9f\\\\ \xe0\\\\ \xfc\\\\"},
    {"\x80\\ \xa0\\ \xdf\\ \xfd\\", "\x80\\ \xa0\\ \xdf\\ \xfd\\"},
    // Binary constants.
    {"0b101;", "0x05;"},
    {"0B111100001111;", "0x0f0f;"},
    {"0b000000001;", "0x0001;"},
    {"0b11111111,", "0xff,"},
    {"0b1111111111111111,", "0xffff,"},
    {"0b10000000000000001;", "0x10001;"},
    // Digits that no binary constant can hold leave the whole word as written.
    {"0b102;", "0b102;"},
    {"0b1021 0b11e3 0bz 0B1_0 0b1.5 0b1$", "0b1021 0b11e3 0bz 0B1_0 0b1.5 0b1$"},
    {"0b101u 0b11L 0b1+", "0x05u 0x03L 0x01+"},
    {"0b;", "0x00;"},
    {"(0b1)+0b0\n0b1", "(0x01)+0x00\n0x01"},
    {"007 0x0B x0b; 10b1 a_0b1 $0b1 .0b1", "007 0x0B x0b; 10b1 a_0b1 $0b1 .0b1"},
    // The end of the input.
    {"a /", "a /"},
    {"x // open", "x /* open*/"},
    {"// path/", "/* path/ */"},
    {"0b101", "0x05"},
    {"0b", "0x00"},
    {"0", "0"},
    {"/* open", "/* open"},
    {"\"open", "\"open"},
    {"'\\", "'\\"},
    {"\x95", "\x95"},
    {"0b1'", "0x01'"},
    {"0b'", "0x00'"},
    {"1'", "1'"},
    {"#include \"a", "#include \"a"},
    {"#inc", "#inc"},
    {"", ""},
};

// With --no-nest a comment ends at its first "*/", as in standard C.
const FilterCase kNoNestCases[] = {
    {"/* see src/*.c */x // y\n", "/* see src/*.c */ x /* y*/\n"},
    {"/*/ x */y", "/*/ x */ y"},
    {"/**/y", "/**/ y"},
    {"/* a /* b */ c */", "/* a /* b */  c */"},
};

constexpr srcfilter::FilterOptions kNoNest{.nest = false};

// In UTF-8 and the single-byte charsets no byte pairs with the next.
const FilterCase kNoPairCases[] = {
    {"puts(\"Gr\xc3\xb6\xc3\x9f\\n\"); // x\n", "puts(\"Gr\xc3\xb6\xc3\x9f\\n\"); /* x*/\n"},
    {"puts(\"\xe2\x86\x91\"); // up\n", "puts(\"\xe2\x86\x91\"); /* up*/\n"},
    {"s = \"\x82\\n\"; \x95\x5c '\x81' // x\n", "s = \"\x82\\n\"; \x95\x5c '\x81' /* x*/\n"},
    {"\xe0\"//\"\n", "\xe0\"//\"\n"},
    {"\x95", "\x95"},
};

TEST(Filter, RewritesEachCase) {
  for (const FilterCase& c : kCases) EXPECT_EQ(testsupport::filter_text(c.in), c.out) << c.in;
  for (const FilterCase& c : kNoNestCases) EXPECT_EQ(testsupport::filter_text(c.in, kNoNest), c.out) << c.in;
  for (charset::Charset plain : {charset::Charset::Utf8, charset::Charset::SingleByte}) {
    for (const FilterCase& c : kNoPairCases)
      EXPECT_EQ(testsupport::filter_text(c.in, {.charset = plain}), c.out) << c.in;
  }
  // Nested, the same text leaves the comment open.
  EXPECT_EQ(testsupport::filter_text("/* see src/*.c */x"), "/* see src/*.c */x");
}

void expect_same_however_cut(const FilterCase& c, srcfilter::FilterOptions options) {
  for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
    srcfilter::FilterState state(options);
    std::string out;
    srcfilter::filter_block(state, std::string_view(c.in).substr(0, cut), out);
    srcfilter::filter_block(state, std::string_view(c.in).substr(cut), out);
    srcfilter::filter_end(state, out);
    EXPECT_EQ(out, c.out) << c.in << " cut at " << cut;
  }
  srcfilter::FilterState state(options);
  std::string out;
  for (char byte : c.in) srcfilter::filter_block(state, std::string_view(&byte, 1), out);
  srcfilter::filter_end(state, out);
  EXPECT_EQ(out, c.out) << c.in << " byte by byte";
}

TEST(Filter, OutputDoesNotDependOnWhereTheInputIsCut) {
  for (const FilterCase& c : kCases) expect_same_however_cut(c, {});
  for (const FilterCase& c : kNoNestCases) expect_same_however_cut(c, kNoNest);
  for (const FilterCase& c : kNoPairCases) expect_same_however_cut(c, {.charset = charset::Charset::Utf8});
}

// Long inputs are scanned many bytes at a time; byte by byte they are not. Both
// must find every construct alike.
TEST(Filter, LongInputsGiveTheSameBytesWholeAsByteByByte) {
  const std::string alphabet = std::string("ab0bB1 /*\n\"'\\_.x") + "\x95\x5c\x81\xa1\xfd";
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 300; ++round) {
    std::string in(static_cast<std::size_t>(round) + 17, ' ');
    for (char& c : in) c = alphabet[pick(random)];
    srcfilter::FilterState state;
    std::string by_byte;
    for (char byte : in) srcfilter::filter_block(state, std::string_view(&byte, 1), by_byte);
    srcfilter::filter_end(state, by_byte);
    ASSERT_EQ(testsupport::filter_text(in), by_byte) << in;
  }
}

TEST(Filter, LongBinaryConstantsKeepTheirExactValue) {
  std::string digits = "1" + std::string(63, '0') + "1";  // 65 digits
  EXPECT_EQ(testsupport::filter_text("0b" + digits + ";"), "0x1" + std::string(15, '0') + "1;");
  // The widest that is converted, and one digit more: written as read, less
  // its separators, also those past the widest.
  std::string widest = "0b" + std::string(4096, '1') + ";";
  EXPECT_EQ(testsupport::filter_text(widest), "0x" + std::string(1024, 'f') + ";");
  std::string wider = "0b1'" + std::string(4096, '1') + "'1; // c\n";
  EXPECT_EQ(testsupport::filter_text(wider), "0b" + std::string(4098, '1') + "; /* c*/\n");
}

// The line where the outermost "/*" of a comment left open stands, counted
// over line ends in text, literals and comments, and across blocks.
TEST(Filter, TellsWhereTheCommentLeftOpenBegan) {
  struct Case {
    std::string in;
    bool nest;
    std::optional<std::uint64_t> line;
  } cases[] = {
      {"/* x", true, 1},
      {"a\n/* b\n/* c */\n", true, 2},
      {"a\n/* b\n/* c */\n", false, std::nullopt},
      {"\"a\\\nb\"\n'c\n// d\n/* e", true, 5},
      {std::string(1000, '\n') + "x /* /* */", true, 1001},
      {"/* a */\n/* b /* c */ */\n", true, std::nullopt},
      {"// /* x\n", true, std::nullopt},
  };
  for (const Case& c : cases) {
    for (std::size_t cut : {std::size_t{0}, c.in.size() / 3, c.in.size()}) {
      srcfilter::FilterState state({.nest = c.nest});
      std::string out;
      srcfilter::filter_block(state, std::string_view(c.in).substr(0, cut), out);
      srcfilter::filter_block(state, std::string_view(c.in).substr(cut), out);
      EXPECT_EQ(srcfilter::filter_end(state, out).unclosed_comment_line, c.line) << c.in << " cut at " << cut;
    }
  }
}

// The lines that C99 would join to a line comment that ends in a backslash,
// blanks after it aside, as decoded text and as clean CR LF text filtered as
// it stands, cut everywhere (between the backslash and the CR, and in the
// blanks of the next line, too). The output is as ever.
TEST(Filter, FindsTheLinesThatC99WouldJoinToALineComment) {
  struct Case {
    std::string in;
    std::vector<std::uint64_t> lines;
  } cases[] = {
      {"int x = 1; // set \\\n x = 2;\n", {2}},
      {"a\n//\\\n//\\\nb;\n// x \\\\\nc;\n", {4, 6}},
      {"// a blank after it \\ \t\nx;\n// \\ inside\ny;\n// last \\", {2}},
      {"s = \"// \\\n\"; c = '\\\n'; /* // \\\n */ x;\n", {}},
      {"#include <a//b.h\\\n// \x95\\\n// \x81\x81\\\nx;\n", {4}},
      {"// \x81\x81\x81\\\n// \x81\x81\\\n  \t x;\n", {3}},
      {"\"a\\\n// b\\\n\"\n", {}},
      {"// a \\\n   \t\n// b \\\n\n// c \\\n /\n// d \\\n/", {6, 8}},
  };
  for (const Case& c : cases) {
    const std::string crlf = model::encode(c.in);
    for (bool as_crlf : {false, true}) {
      const std::string& in = as_crlf ? crlf : c.in;
      const srcfilter::LineEnd line_end = as_crlf ? srcfilter::LineEnd::CrLf : srcfilter::LineEnd::Lf;
      for (std::size_t cut = 0; cut <= in.size(); ++cut) {
        if (as_crlf && cut > 0 && in[cut - 1] == '\r') continue;  // never between a CR and its LF
        srcfilter::FilterState state;
        std::string out;
        srcfilter::filter_block(state, std::string_view(in).substr(0, cut), out, line_end);
        srcfilter::filter_block(state, std::string_view(in).substr(cut), out, line_end);
        srcfilter::Findings found = srcfilter::filter_end(state, out);
        EXPECT_EQ((as_crlf ? model::decode(out) : out), testsupport::filter_text(c.in)) << c.in;
        std::vector<std::uint64_t> lines(found.joined_lines.first,
                                         found.joined_lines.first + found.joined_lines.count);
        EXPECT_EQ(lines, c.lines) << c.in << " cut at " << cut << (as_crlf ? " CR LF" : "");
      }
    }
  }
  // Beyond the first lines, only their number is kept.
  std::string many;
  for (std::size_t k = 0; k < srcfilter::kNotedLines + 5; ++k) many += "x; // \\\n";
  many += "y;\n";
  srcfilter::FilterState state;
  std::string out;
  srcfilter::filter_block(state, many, out);
  srcfilter::Findings found = srcfilter::filter_end(state, out);
  EXPECT_EQ(found.joined_lines.count, srcfilter::kNotedLines + 5);
  EXPECT_EQ(found.joined_lines.first[0], 2u);
  EXPECT_EQ(found.joined_lines.first[srcfilter::kNotedLines - 1], srcfilter::kNotedLines + 1);
}

// A byte that breaks the form, or a character beyond ASCII, anywhere in a
// long run of ASCII: in a group of registers tested at once, in the one
// register tested alone, or in the last bytes.
TEST(Filter, FindsOneByteBeyondAsciiAnywhereInALongInput) {
  for (const srcfilter::Scanner* scanner : srcfilter::scanners()) {
    for (std::size_t at = 0; at < 700; at += 7) {
      for (const std::string& inserted : {std::string("\xff"), std::string("\xc3\xa9"), std::string("\xe2\x86")}) {
        std::string in(700, 'a');
        in.insert(at, inserted);
        srcfilter::FilterState state({.watch_utf8 = true}, *scanner);
        std::string out;
        srcfilter::filter_block(state, in, out);
        srcfilter::Findings found = srcfilter::filter_end(state, out);
        EXPECT_EQ(found.reads_as_utf8, inserted == "\xc3\xa9")
            << scanner->name << " at " << at << " " << inserted.size();
        // é is C3 A9 in EUC-JP too; the others are no EUC-JP.
        EXPECT_EQ(found.reads_as_euc_jp, inserted == "\xc3\xa9") << scanner->name << " at " << at;
      }
    }
  }
}

// The backslashes doubled after a lead byte, and whether the whole input
// reads as UTF-8, only when watched and only for Shift_JIS.
TEST(Filter, CountsDoubledBackslashesAndTellsUtf8) {
  struct Case {
    std::string in;
    std::uint64_t doubled;
    std::uint64_t first_line;
    bool utf8;
  } cases[] = {
      {"puts(\"Gr\xc3\xb6\xc3\x9f\\n\");\n", 1, 1, true},
      {"a\nb\n\"\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88\\n\" \xc3\x9f\\ // \xc3\x9f\\x\n", 2, 3, true},
      {"s = \"\x95\x5c\";\n", 1, 1, false},
      {"\xc3\x9f\\ \xff", 1, 1, false},
      {"\xc3\x9f\\ \xe2\x86", 1, 1, false},
      {"\xed\xa0\x80 \xc3\x9f\\", 1, 1, false},
      {"plain ASCII \\n\n", 0, 0, false},
      {"caf\xc3\xa9\n", 0, 0, true},
  };
  for (const Case& c : cases) {
    for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
      for (charset::Charset set : {charset::Charset::ShiftJis, charset::Charset::Utf8}) {
        srcfilter::FilterState state({.charset = set, .watch_utf8 = true});
        std::string out;
        srcfilter::filter_block(state, std::string_view(c.in).substr(0, cut), out);
        srcfilter::filter_block(state, std::string_view(c.in).substr(cut), out);
        srcfilter::Findings found = srcfilter::filter_end(state, out);
        const bool sjis = set == charset::Charset::ShiftJis;
        EXPECT_EQ(found.doubled, sjis ? c.doubled : 0) << c.in << " cut at " << cut;
        EXPECT_EQ(found.first_doubled_line, sjis ? c.first_line : 0) << c.in;
        EXPECT_EQ(found.reads_as_utf8, sjis && c.utf8) << c.in << " cut at " << cut;
      }
    }
    srcfilter::FilterState unwatched;
    std::string out;
    srcfilter::filter_block(unwatched, c.in, out);
    EXPECT_FALSE(srcfilter::filter_end(unwatched, out).reads_as_utf8) << c.in;
  }
}

#if !defined(NDEBUG)
// A span that stops at a byte of its own besides those of its kind: 'x' here.
std::size_t stop_at_x(const unsigned char* in, std::size_t i, std::size_t n, char* out, unsigned char) {
  for (; i < n && in[i] != 'x'; ++i) *out++ = static_cast<char>(in[i]);
  return i;
}

// A stop byte that the filter has no case for is never taken for another
// (a lead byte, an escape): a debug build stops at it.
TEST(FilterDeathTest, AStopByteWithoutACaseFailsInADebugBuild) {
  struct Case {
    srcfilter::SpanKind kind;
    std::string in;
  };
  const Case cases[] = {
      {srcfilter::SpanKind::Text, "a x"},
      {srcfilter::SpanKind::String, "\"a x\""},
      {srcfilter::SpanKind::LineComment, "// a x\n"},
      {srcfilter::SpanKind::NestedComment, "/* a x */"},
  };
  for (const Case& c : cases) {
    srcfilter::Scanner scanner = srcfilter::best_scanner();
    scanner.spans[static_cast<std::size_t>(c.kind)] = &stop_at_x;
    scanner.filters = testsupport::table_filters();
    srcfilter::FilterState st({}, scanner);
    std::string out;
    EXPECT_DEATH(srcfilter::filter_block(st, c.in, out), "no case for") << c.in;
  }
}
#endif

TEST(RunFilter, StreamsAndReportsAFullDevice) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  textstream::TextReader in(testsupport::descriptor_holding("// x\n"), true);
  std::unique_ptr<textstream::TextWriter> out = testsupport::create_writer("/dev/full");
  ASSERT_TRUE(out);
  srcfilter::RunReport report = srcfilter::run_filter(in, *out);
  EXPECT_EQ(report.result, srcfilter::RunResult::WriteError);
  EXPECT_EQ(report.error, ENOSPC);
}

}  // namespace
