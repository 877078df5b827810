// SPDX-License-Identifier: MIT
// What the filter finds for its warnings, case by case, each with the case
// that must not warn beside it: the lines that C99 would join to a line
// comment, a bare "0b", backslashes doubled in text that reads as UTF-8 or
// as EUC-JP, the line of the first change, and whether a comment left open
// held an inner opener. Each answer was worked out by hand; the model gives
// it, and so does every build, whole, cut at every place, byte by byte, and
// as CR LF text filtered as it stands.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "charset.h"
#include "filter.h"
#include "model.h"

namespace {

// The findings that the warnings tell, in a form to compare.
struct Found {
  // Line numbers count from 1. The defaults let a case name just the findings it expects, in the
  // order of these fields, and leave the others at "nothing found".
  std::vector<std::uint64_t> joined = {};
  std::vector<std::uint64_t> bare = {};
  std::uint64_t doubled = 0;
  // Stays false for text that does read as UTF-8 when the options don't have the charsets watched;
  // the same holds for euc_jp.
  bool utf8 = false;
  bool euc_jp = false;
  std::uint64_t first_change = 0;  // 0: none
  std::uint64_t open_comment = 0;  // 0: none
  bool nested = false;

  // Compares every field, so a case fails on a finding that it doesn't list as much as on one that
  // is missing.
  bool operator==(const Found&) const = default;
};

// Must stand before the operator for Found: both vector and its element type lie outside this
// namespace, so argument-dependent lookup would not find it, only the ordinary lookup from below
// does.
std::ostream& operator<<(std::ostream& os, const std::vector<std::uint64_t>& lines) {
  os << "{";
  for (std::uint64_t line : lines) os << " " << line;
  return os << " }";
}

// GoogleTest prints a Found through this when an expectation fails.
std::ostream& operator<<(std::ostream& os, const Found& f) {
  return os << "joined " << f.joined << ", bare " << f.bare << ", doubled " << f.doubled << ", utf8 " << f.utf8
            << ", euc_jp " << f.euc_jp << ", first change " << f.first_change << ", open comment "
            << f.open_comment << (f.nested ? " nested" : "");
}

std::vector<std::uint64_t> lines_of(const srcfilter::NotedLines& noted) {
  // The count goes on past the lines that are stored, so it is capped before it serves as a
  // length: with 103 lines noted and room for 100, the first 100 are copied. The braces choose the
  // constructor from two iterators, because a pointer does not convert to a line number.
  return {noted.first, noted.first + std::min<std::uint64_t>(noted.count, srcfilter::kNotedLines)};
}

// Filled by position, so the order here must follow the fields of Found; a swap among the
// neighbouring flags or numbers would still compile. A line that is absent becomes 0, which no
// real line has.
Found found_in(const srcfilter::Findings& f) {
  return {lines_of(f.joined_lines),
          lines_of(f.bare_binaries),
          f.doubled,
          f.reads_as_utf8,
          f.reads_as_euc_jp,
          f.first_change_line.value_or(0),
          f.unclosed_comment_line.value_or(0),
          f.unclosed_comment_nested};
}

Found found_by_model(const std::string& in, const srcfilter::FilterOptions& options) {
  // The model is told only whether bytes can pair, so the single-byte charset and UTF-8 are one
  // and the same to it.
  const bool pairs = charset::has_lead_bytes(options.charset);
  const model::Result r = model::run(in, {.nest = options.nest, .shift_jis = pairs});
  // The model tests the bytes alone, so the rule for when to watch is applied here: the option
  // must be set and the charset must have lead bytes. With kSingleByte the option is set, yet both
  // answers stay false.
  const bool watched = options.watch_utf8 && pairs;
  return {{r.joined_lines.begin(), r.joined_lines.end()},
          {r.bare_binaries.begin(), r.bare_binaries.end()},
          r.doubled,
          watched && model::reads_as_utf8(in),
          watched && model::reads_as_euc_jp(in),
          r.first_change_line,
          r.open_comment_line,
          r.open_comment_nested};
}

// No charset chosen, as in a run without --charset and DOSTOOLS_CHARSET:
// Shift_JIS, with the charsets watched.
constexpr srcfilter::FilterOptions kUnchosen{.watch_utf8 = true};
// Differs from kUnchosen only in that nothing is watched: the same EUC-JP bytes still have their
// backslash doubled, but euc_jp stays false.
constexpr srcfilter::FilterOptions kShiftJisChosen{.charset = charset::Charset::ShiftJis};
// Sets the watch option although a charset without lead bytes is not watched, which shows that the
// option alone is not enough.
constexpr srcfilter::FilterOptions kSingleByte{.charset = charset::Charset::SingleByte, .watch_utf8 = true};
constexpr srcfilter::FilterOptions kUtf8{.charset = charset::Charset::Utf8, .watch_utf8 = true};
constexpr srcfilter::FilterOptions kNoNest{.nest = false, .watch_utf8 = true};

struct Case {
  const char* name;
  std::string in;
  srcfilter::FilterOptions options;
  Found expected;
  // Left out, the output is not compared with a text written by hand, but the CR LF pass still
  // compares it with the model's.
  std::optional<std::string> out = std::nullopt;  // the output, where the case is about it
};

// In these strings "\\\n" is a backslash and a line end, and a \x escape takes in every hex digit
// after it, so a new case must not put one directly behind such a byte. To follow a doubled
// backslash, take A4 E8 5C 6E as Shift_JIS: A4 stands alone, E8 is a lead byte and pairs with 5C,
// and that 5C is doubled, though in EUC-JP it begins the escape \n.
const Case kCases[] = {
    // A line comment that ends in a backslash: the line after it is named
    // when it holds code.
    {"code after it is joined, and that line named",
     "int x = 1; // set \\\n x = 2;\n",
     kUnchosen,
     {.joined = {2}, .first_change = 1}},
    {"the second byte of a Shift_JIS character is no backslash: // ...\xe6\xa9\x9f\xe8\x83\xbd ends in 94 5C",
     "// \x8b\x40\x94\x5c\nx = 2;\n",
     kUnchosen,
     {.joined = {}, .first_change = 1}},
    {"without lead bytes the same byte is a backslash",
     "// \x8b\x40\x94\x5c\nx = 2;\n",
     kSingleByte,
     {.joined = {2}, .first_change = 1}},
    {"in UTF-8 too", "// \x8b\x40\x94\x5c\nx = 2;\n", kUtf8, {.joined = {2}, .first_change = 1}},
    {"two lead bytes pair with each other: the backslash is one",
     "// \x81\x81\\\nx;\n",
     kUnchosen,
     {.joined = {2}, .first_change = 1}},
    {"of three lead bytes the last pairs with the backslash",
     "// \x81\x81\x81\\\nx;\n",
     kUnchosen,
     {.joined = {}, .first_change = 1}},
    {"a lead byte before a byte that is no second byte stands alone",
     "// \x81\x7f\\\nx;\n",
     kUnchosen,
     {.joined = {2}, .first_change = 1}},
    {"blanks after the backslash are joined too",
     "// a \\ \t \nx;\n",
     kUnchosen,
     {.joined = {2}, .first_change = 1}},
    {"a backslash before other text ends nothing", "// a \\x \nx;\n", kUnchosen, {.first_change = 1}},
    {"the next line another line comment", "// a \\\n  // b\nx;\n", kUnchosen, {.first_change = 1}},
    {"the next line blanks only", "// a \\\n \t\nx;\n", kUnchosen, {.first_change = 1}},
    {"the next line empty", "// a \\\n\nx;\n", kUnchosen, {.first_change = 1}},
    {"no next line", "x;\n// a \\\n", kUnchosen, {.first_change = 2}},
    {"no line end", "x;\n// a \\", kUnchosen, {.first_change = 2}},
    {"a '/' alone on the next line, at the end", "// a \\\n /", kUnchosen, {.joined = {2}, .first_change = 1}},
    {"a block comment on the next line", "// a \\\n/* b */\n", kUnchosen, {.joined = {2}, .first_change = 1}},
    {"in a chain, the line that ends it",
     "x;\n// a \\\n// b \\\ny;\n",
     kUnchosen,
     {.joined = {4}, .first_change = 2}},
    {"a backslash in a literal or a block comment", "s = \"\\\nx\"; /* \\\n */ c = '\\\n';\n", kUnchosen, {}},

    // A bare 0b is written 0x00, and named.
    {"0b before a semicolon", "x = 0b;\n", kUnchosen, {.bare = {1}, .first_change = 1}, "x = 0x00;\n"},
    {"0b and 0B with digits", "x = 0b1; y = 0B0;\n", kUnchosen, {.first_change = 1}, "x = 0x01; y = 0x00;\n"},
    {"0B before a parenthesis, on line 2", "a;\n0B)", kUnchosen, {.bare = {2}, .first_change = 2}, "a;\n0x00)"},
    {"0b at the end", "0b", kUnchosen, {.bare = {1}, .first_change = 1}, "0x00"},
    {"0b before a quote that opens a constant", "0b';'", kUnchosen, {.bare = {1}, .first_change = 1}, "0x00';'"},
    {"0b before a suffix", "0bu", kUnchosen, {.bare = {1}, .first_change = 1}, "0x00u"},
    {"an assembler label passed to a macro",
     "#define J(l) asm(\"jne \" #l)\nJ(0b); J(0f);\n",
     kUnchosen,
     {.bare = {2}, .first_change = 2}},
    {"0b in a word or before a digit that is not binary is left alone",
     "x0b; 0b2; 0b1_;\n",
     kUnchosen,
     {},
     "x0b; 0b2; 0b1_;\n"},
    {"0b in a literal or a comment", "s = \"0b\"; /* 0b */\n", kUnchosen, {}},

    // Backslashes doubled as Shift_JIS in text that reads as another charset.
    {"EUC-JP: \"\xe3\x82\x88\\n\" is A4 E8 5C 6E",
     "puts(\"\xa4\xe8\\n\");\n",
     kUnchosen,
     {.doubled = 1, .euc_jp = true, .first_change = 1},
     "puts(\"\xa4\xe8\\\\n\");\n"},
    {"EUC-JP: a backslash doubled before an escape",
     "a;\ns = \"\xa4\xe0\xa4\xe1\xa4\xe2\\\\Z\";\n",
     kUnchosen,
     {.doubled = 1, .euc_jp = true, .first_change = 2}},
    {"EUC-JP with SS2 and SS3 and nothing doubled",
     "s = \"\x8e\xb1\x8f\xa1\xa1\xa4\xa2\";\n",
     kUnchosen,
     {.euc_jp = true}},
    {"EUC-JP cut short at the end is no EUC-JP",
     "puts(\"\xa4\xe8\\n\"); \xa4",
     kUnchosen,
     {.doubled = 1, .first_change = 1}},
    {"SS2 before a byte past 0xDF is no EUC-JP",
     "puts(\"\xa4\xe8\\n\"); \x8e\xe0",
     kUnchosen,
     {.doubled = 1, .first_change = 1}},
    {"EUC-JP with Shift_JIS chosen is not watched",
     "puts(\"\xa4\xe8\\n\");\n",
     kShiftJisChosen,
     {.doubled = 1, .first_change = 1}},
    {"EUC-JP with single-byte chosen passes exactly",
     "puts(\"\xa4\xe8\\n\");\n",
     kSingleByte,
     {},
     "puts(\"\xa4\xe8\\n\");\n"},
    {"Shift_JIS is neither", "s = \"\x95\x5c\";\n", kUnchosen, {.doubled = 1, .first_change = 1}},
    {"UTF-8 is no EUC-JP",
     "puts(\"Gr\xc3\xb6\xc3\x9f\\n\");\n",
     kUnchosen,
     {.doubled = 1, .utf8 = true, .first_change = 1}},
    {"ASCII is neither", "puts(\"a\\n\");\n", kUnchosen, {}},
    {"caf\xc3\xa9 is both, with nothing doubled",
     "s = \"caf\xc3\xa9\";\n",
     kUnchosen,
     {.utf8 = true, .euc_jp = true}},

    // The first change that a C89 compiler needs.
    {"the blank after a block comment is no change", "/* a */x;\n", kUnchosen, {}, "/* a */ x;\n"},
    {"a line comment", "a;\n\nb; // c\n", kUnchosen, {.first_change = 3}},
    {"a line comment that the end leaves open", "a;\n// c", kUnchosen, {.first_change = 2}},
    {"a digit separator", "a;\n1'000;\n", kUnchosen, {.first_change = 2}},
    {"a separator in a constant written as read", "a;\n0b1'2;\n", kUnchosen, {.first_change = 2}, "a;\n0b12;\n"},
    {"a binary constant", "a;\n\n\nx = 0b101;\n// c\n", kUnchosen, {.first_change = 4}},
    {"a backslash doubled", "a;\n\"\x95\x5c\";\n", kUnchosen, {.doubled = 1, .first_change = 2}},
    {"header names, quotes and invalid constants are no change",
     "#include \"a//b.h\"\nL'x'; 0b102;\n",
     kUnchosen,
     {}},

    // The comment left open, and whether it held an inner opener.
    {"an inner opener, closed", "/* a /* b */ c", kUnchosen, {.open_comment = 1, .nested = true}},
    {"an inner opener, open", "x;\n/* a /* b", kUnchosen, {.open_comment = 2, .nested = true}},
    {"no inner opener", "x;\n/* a", kUnchosen, {.open_comment = 2}},
    {"an inner opener without nesting is text", "/* a /* b", kNoNest, {.open_comment = 1}},
    {"an inner opener in an earlier comment", "/* a /* b */ */ /* c", kUnchosen, {.open_comment = 1}},
};

// Filters `in` in blocks that end at `cuts`, as text with `line_end`.
srcfilter::Findings findings_of(const std::string& in, const srcfilter::FilterOptions& options,
                                const srcfilter::Scanner& scanner, const std::vector<std::size_t>& cuts,
                                srcfilter::LineEnd line_end, std::string& out) {
  // One state serves all the blocks of a call, since a comment, a constant or a two-byte character
  // may begin in one block and end in another. It is new for each call, so findings and line
  // numbers start afresh.
  srcfilter::FilterState state(options, scanner);
  std::size_t at = 0;
  // Cuts must ascend and lie within the input, or `cut - at` would wrap round. A cut at 0 gives an
  // empty block, which must change nothing.
  for (std::size_t cut : cuts) {
    srcfilter::filter_block(state, std::string_view(in).substr(at, cut - at), out, line_end);
    at = cut;
  }
  // What follows the last cut, or the whole input when there are no cuts. It is empty when the
  // last cut is the input's size.
  srcfilter::filter_block(state, std::string_view(in).substr(at), out, line_end);
  // Comes after the last block, because only the end settles some findings: that a comment is
  // still open, or that a "0b" with nothing behind it is bare. It may still add to the output.
  return srcfilter::filter_end(state, out);
}

// Holds the answers worked out by hand against the model, apart from the builds, so that an error
// in the table or the model shows here by itself.
TEST(Warnings, TheModelGivesEachCasesFindings) {
  for (const Case& c : kCases) {
    EXPECT_EQ(found_by_model(c.in, c.options), c.expected) << c.name;
    if (c.out) {
      EXPECT_EQ(
          model::run(c.in, {.nest = c.options.nest, .shift_jis = charset::has_lead_bytes(c.options.charset)}).out,
          *c.out)
          << c.name;
    }
  }
}

TEST(Warnings, EveryBuildGivesEachCasesFindingsHoweverTheInputIsCut) {
  for (const Case& c : kCases) {
    // The same lines with CR LF ends. Line numbers don't change, so the expected findings hold for
    // this text as well.
    const std::string crlf = model::encode(c.in);
    std::vector<std::size_t> every;
    // Cuts after each byte but the last, which the final block brings; input of one byte or none
    // has no cuts.
    for (std::size_t k = 1; k < c.in.size(); ++k) every.push_back(k);
    for (const srcfilter::Scanner* scanner : srcfilter::scanners()) {
      SCOPED_TRACE(std::string(c.name) + ", " + scanner->name);
      std::string out;
      EXPECT_EQ(found_in(findings_of(c.in, c.options, *scanner, {}, srcfilter::LineEnd::Lf, out)), c.expected);
      if (c.out) {
        EXPECT_EQ(out, *c.out);
      }
      out.clear();
      EXPECT_EQ(found_in(findings_of(c.in, c.options, *scanner, every, srcfilter::LineEnd::Lf, out)), c.expected)
          << "byte by byte";
      // Both ends are included, so the first or the last block is empty once: "0b" is cut at 0, 1
      // and 2, and only the cut at 1 parts the '0' from the 'b'.
      for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
        out.clear();
        EXPECT_EQ(found_in(findings_of(c.in, c.options, *scanner, {cut}, srcfilter::LineEnd::Lf, out)), c.expected)
            << "cut at " << cut;
      }
      for (std::size_t cut = 0; cut <= crlf.size(); ++cut) {
        // For "x;\r\n" the cuts are 0, 1, 2 and 4; 3 is passed over. TextReader cuts its CR LF
        // blocks only between pairs too.
        if (cut > 0 && crlf[cut - 1] == '\r') continue;  // never between a CR and its LF
        // findings_of appends to the output, so without this the comparison below would also see
        // what the earlier cuts wrote.
        out.clear();
        EXPECT_EQ(found_in(findings_of(crlf, c.options, *scanner, {cut}, srcfilter::LineEnd::CrLf, out)),
                  c.expected)
            << "CR LF, cut at " << cut;
        // Checked for every case, also those without an output of their own: CR LF text filtered
        // as it stands must equal the model's LF output with its line ends turned into CR LF.
        EXPECT_EQ(out, model::encode(model::run(c.in, {.nest = c.options.nest,
                                                       .shift_jis = charset::has_lead_bytes(c.options.charset)})
                                         .out));
      }
    }
  }
}

// Beyond the first hundred bare "0b", only their number is kept.
TEST(Warnings, NamesTheFirstHundredBareBinariesAndCountsTheRest) {
  std::string in;
  // Each line has one bare "0b" and one constant with a digit, which must not be counted, so the
  // bare one with index k is on line k + 1.
  for (std::size_t k = 0; k < srcfilter::kNotedLines + 3; ++k) in += "x = 0b; y = 0b1;\n";
  for (const srcfilter::Scanner* scanner : srcfilter::scanners()) {
    std::string out;
    srcfilter::Findings found = findings_of(in, {}, *scanner, {in.size() / 2}, srcfilter::LineEnd::Lf, out);
    // The count includes the three lines that are no longer stored, while the loop below reads
    // only the stored ones.
    EXPECT_EQ(found.bare_binaries.count, srcfilter::kNotedLines + 3) << scanner->name;
    for (std::size_t k = 0; k < srcfilter::kNotedLines; ++k) {
      EXPECT_EQ(found.bare_binaries.first[k], k + 1) << scanner->name;
    }
  }
}

}  // namespace
