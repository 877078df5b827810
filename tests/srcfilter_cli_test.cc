// SPDX-License-Identifier: MIT
// srcfilter end to end: the built program on standard input and output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"

// Runs the built filter as a separate process and checks its exit status, standard output,
// standard error and the files it leaves behind. The command text comes from one helper and goes
// to testutil::run_program together with arguments, a scratch directory as the working directory,
// and input bytes. Plain command lines sit in a table that one loop runs; cases that need links,
// pipes, sockets, limits or shell redirections have tests of their own, some of them going through
// std::system or posix_spawn. The short source and its filtered form are shared constants, so a
// change in how the filter rewrites line comments shows up across the tests. Tests tied to POSIX
// permissions, links or signals skip themselves when SRCFILTER is set in the environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Kept apart from the second line because the first test checks only this line word for word and
// the second by its line end alone. kBanner below is built from it, and within one source file
// such constants are initialised in the order they are defined, so this one has to stay above.
const std::string kBannerFirstLine = "Quelvo ver 1.12PP   (pre-processer)\r\n";

// The result is pasted unquoted into longer shell commands, after "env ..." or "cd ... &&", so it
// has to be text that a shell can read as the start of a command, not a bare path with special
// characters in it.
std::string srcfilter_command() { return testutil::program_command("SRCFILTER", SRCFILTER_PATH); }

// Pins the basic rewrites. 0b101 becomes 0x05, a line comment is closed before its line end, and
// LF comes out as CR LF. In the pair 0x95 0x5C the second byte is doubled, and a 0x1A ends the
// input without being copied. A nested comment gets one blank after its outermost close, not after
// the inner one. A slash or an open line comment at the very end must not be lost, and empty input
// gives empty output.
TEST(SrcfilterCli, FiltersCrLfTextAndWritesTheBanner) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"int x; // note\r\nint y = 0b101;\r\n", "int x; /* note*/\r\nint y = 0x05;\r\n"},
      {"s = \"\x95\x5c\";\r\n\x1a", "s = \"\x95\x5c\x5c\";\r\n"},
      {"/* a /* b */ c */\n", "/* a /* b */ c */ \r\n"},
      {"a = b /", "a = b /"},
      {"x = 1; // open", "x = 1; /* open*/"},
      {"", ""},
  };
  testutil::ScratchDir dir;
  for (const auto& c : cases) {
    testutil::ProgramResult result = testutil::run_program(srcfilter_command(), {}, dir.path(), c.in);
    EXPECT_EQ(result.status, 0) << c.in;
    EXPECT_EQ(result.out, c.out) << c.in;
    EXPECT_TRUE(result.err.starts_with(kBannerFirstLine)) << result.err;
    // The search starts just past the first line, so it finds the end of the second. If there is
    // none, find gives npos, and npos + 2 wraps round to 1, which cannot equal the size of text
    // that holds the first line, so the check below still fails as it should.
    std::size_t second_line_end = result.err.find("\r\n", kBannerFirstLine.size());
    EXPECT_EQ(second_line_end + 2, result.err.size()) << "two lines, both CR LF: " << result.err;
  }
}

// Standard error is compared as a whole in the table, so cases without -q begin their expected
// text with these two lines, and only a warning about options may come before them.
const std::string kBanner = kBannerFirstLine +
                            "C source pre-pass: line comments, binary constants, Shift_JIS backslashes.\r\n";

// The usage text as written to standard error: the first lines are enough to
// tell it, the rest is checked with --help.
const std::string kUsageStart = "Usage: srcfilter [options] [FILE]\r\n";

// A command line, end to end: arguments, DOSTOOLS_CHARSET (unset when empty),
// standard input and the files in the directory before; standard output,
// standard error, the status and every file in the directory after.
struct GoldenCase {
  const char* name;
  std::vector<std::string> args;
  // Joined to the command as DOSTOOLS_CHARSET=value without quotes, so a value with a blank or a
  // shell character in it would break the command apart.
  std::string charset_variable;
  std::string in;
  std::map<std::string, std::string> before;
  std::string out;
  // Compared through matches_message, not by plain equality, so that it can hold kReason where the
  // system's wording varies and kUsageStart in place of the whole usage text.
  std::string err;
  int status;
  // Compared with the complete set of files, so an input that must stay untouched is listed again
  // here, and a backup such as f.c~ needs its own entry. A temporary file left behind makes the
  // case fail.
  std::map<std::string, std::string> after;
};

using testutil::kReason;
using testutil::matches;

// Nine bytes with one line comment, enough to tell by content alone whether a file was filtered:
// the slashes change and the comment gains a close.
const std::string kSource = "x; // a\r\n";
const std::string kFiltered = "x; /* a*/\r\n";
// 0x95 0x5C is one Shift_JIS character whose second byte has the value of a backslash. Read as
// Shift_JIS the 0x5C is doubled; read as UTF-8 or as a single-byte charset the text passes
// unchanged. That makes this line the probe for which charset the program chose.
const std::string kSjis = "s = \"\x95\x5c\";\r\n";
const std::string kSjisDoubled = "s = \"\x95\x5c\x5c\";\r\n";

// UTF-8 whose characters end in bytes that Shift_JIS takes for lead bytes
// before a backslash: ß is 0xC3 0x9F, テスト ends in 0x88.
const std::string kUtf8 =
    "a;\r\nputs(\"Gr\xc3\xb6\xc3\x9f\\n\");\r\nputs(\"\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88\\n\");\r\n";
const std::string kUtf8Doubled =
    "a;\r\nputs(\"Gr\xc3\xb6\xc3\x9f\\\\n\");\r\nputs(\"\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88\\\\n\");\r\n";

// Sizes here are chosen to meet block limits: 131069 letters and CR LF make 131071 bytes, so the
// 0x1A is byte 131072, or 128 KiB, the last byte of a read of that size, with "tail" still unread
// behind it. Cases with -q expect no banner, so any text in the error field is a warning or an
// error. In 1'a' the quote counts as a separator because a is a hex digit; the second quote then
// opens a character constant that hides the // up to the line end.
const GoldenCase kGoldenCases[] = {
    {"bytes after the 0x1A that ends the input, read with it from standard input",
     {"-q"},
     "",
     "a;\r\nb; // c\x1a// after the end mark\r\n",
     {},
     "a;\r\nb; /* c*/",
     "srcfilter: warning: the input ends at a 0x1A byte on line 2; the bytes after it were not read\r\n",
     0,
     {}},
    {"bytes after the 0x1A in a file longer than a block",
     {"-q", "f.c"},
     "",
     "",
     {{"f.c", std::string(200000, 'x') + "\r\n\r\n\x1a" + std::string(300000, 'y')}},
     std::string(200000, 'x') + "\r\n\r\n",
     "srcfilter: warning: the input ends at a 0x1A byte on line 3; the bytes after it were not read\r\n",
     0,
     {{"f.c", std::string(200000, 'x') + "\r\n\r\n\x1a" + std::string(300000, 'y')}}},
    {"a 0x1A that is the last byte of a read, in a file longer than that",
     {"-q", "f.c"},
     "",
     "",
     {{"f.c", std::string(131069, 'x') + "\r\n\x1a" + "tail"}},
     std::string(131069, 'x') + "\r\n",
     "srcfilter: warning: the input ends at a 0x1A byte on line 2; the bytes after it were not read\r\n",
     0,
     {{"f.c", std::string(131069, 'x') + "\r\n\x1a" + "tail"}}},
    {"a 0x1A that is the last byte: nothing to say", {"-q"}, "", "a;\r\n\x1a", {}, "a;\r\n", "", 0, {}},
    {"the operand instead of standard input",
     {"f.c"},
     "",
     "y; // stdin\n",
     {{"f.c", kSource}},
     kFiltered,
     kBanner,
     0,
     {{"f.c", kSource}}},
    {"- is standard input", {"-"}, "", kSource, {}, kFiltered, kBanner, 0, {}},
    {"-o writes a new file",
     {"-o", "out.c", "f.c"},
     "",
     "",
     {{"f.c", kSource}},
     "",
     kBanner,
     0,
     {{"f.c", kSource}, {"out.c", kFiltered}}},
    {"--output= from standard input", {"--output=out.c"}, "", kSource, {}, "", kBanner, 0, {{"out.c", kFiltered}}},
    {"-o over the input filters in place, with a backup",
     {"-q", "-o", "f.c", "f.c"},
     "",
     "",
     {{"f.c", kSource}},
     "",
     "",
     0,
     {{"f.c", kFiltered}, {"f.c~", kSource}}},
    {"-o - is standard output",
     {"-q", "-o", "-", "f.c"},
     "",
     "",
     {{"f.c", kSource}},
     kFiltered,
     "",
     0,
     {{"f.c", kSource}}},
    {"a failed -o leaves the old file and no other",
     {"-q", "-o", "f.c", "."},
     "",
     "",
     {{"f.c", kSource}},
     "",
     "Can't read input.\r\nsrcfilter: .: " + kReason,
     1,
     {{"f.c", kSource}}},
    {"-o in a missing directory",
     {"-q", "-o", "no/f.c", "f.c"},
     "",
     "",
     {{"f.c", kSource}},
     "",
     "Can't write output.\r\nsrcfilter: no/f.c: No such file or directory\r\n",
     1,
     {{"f.c", kSource}}},
    {"a missing input writes nothing",
     {"-q", "-o", "out.c", "missing.c"},
     "",
     "",
     {},
     "",
     "Can't read input.\r\nsrcfilter: missing.c: No such file or directory\r\n",
     1,
     {}},
    {"a second operand needs -d",
     {"a.c", "b.c"},
     "",
     kSource,
     {{"a.c", kSource}},
     "",
     "srcfilter: more than one input file needs --output-dir\r\n" + kUsageStart,
     1,
     {{"a.c", kSource}}},
    {"-o without its file", {"-o"}, "", kSource, {}, "", kUsageStart, 1, {}},
    {"-o with an empty name", {"-o", ""}, "", kSource, {}, "", kUsageStart, 1, {}},
    {"an unknown option is ignored with a warning",
     {"--nonest", "-x"},
     "",
     "/* a /* b */ c */ // d\n",
     {},
     "/* a /* b */ c */  /* d*/\r\n",
     "srcfilter: warning: unknown option '--nonest' ignored\r\n"
     "srcfilter: warning: unknown option '-x' ignored\r\n" +
         kBanner,
     0,
     {}},
    {"a word of options with an unknown one is ignored whole",
     {"-q", "-Dfoo", "--bogus=1", "--no-nest=2", "--no-n"},
     "",
     "/* a /* b */ c */\n",
     {},
     "/* a /* b */  c */\r\n",
     "srcfilter: warning: unknown option '-Dfoo' ignored\r\n"
     "srcfilter: warning: unknown option '--bogus=1' ignored\r\n"
     "srcfilter: warning: unknown option '--no-nest=2' ignored\r\n",
     0,
     {}},
    {"-qo takes the next word",
     {"-qo", "-", "--out", "o.c", "-oout.c", "f.c"},
     "",
     "",
     {{"f.c", kSource}},
     "",
     "",
     0,
     {{"f.c", kSource}, {"out.c", kFiltered}}},
    {"-q and --quiet write no banner", {"-q", "--quiet"}, "", kSource, {}, kFiltered, "", 0, {}},
    {"-- makes the next word the operand",
     {"-q", "--", "-f.c"},
     "",
     "",
     {{"-f.c", kSource}},
     kFiltered,
     "",
     0,
     {{"-f.c", kSource}}},
    {"--no-nest",
     {"-q", "--no-nest"},
     "",
     "/* see src/*.c */ // d\n",
     {},
     "/* see src/*.c */  /* d*/\r\n",
     "",
     0,
     {}},
    {"the default charset is Shift_JIS", {"-q"}, "", kSjis, {}, kSjisDoubled, "", 0, {}},
    {"--charset=utf-8", {"-q", "--charset=utf-8"}, "", kSjis, {}, kSjis, "", 0, {}},
    {"--charset=auto over a FILE decides by the whole file",
     {"-q", "--charset=auto", "e.c"},
     "",
     "",
     {{"e.c", "a;\r\ns = \"\xa4\xe8\\n\";\r\n"}},
     "a;\r\ns = \"\xa4\xe8\\n\";\r\n",
     "",
     0,
     {{"e.c", "a;\r\ns = \"\xa4\xe8\\n\";\r\n"}}},
    {"charset names are case-insensitive", {"-q", "--charset", "Latin-1"}, "", kSjis, {}, kSjis, "", 0, {}},
    {"the variable gives the default", {"-q"}, "UTF8", kSjis, {}, kSjis, "", 0, {}},
    {"the option wins over the variable", {"-q", "--charset=CP932"}, "utf-8", kSjis, {}, kSjisDoubled, "", 0, {}},
    {"with the option the variable is not read",
     {"-q", "--charset=ascii"},
     "klingon",
     kSjis,
     {},
     kSjis,
     "",
     0,
     {}},
    {"an unknown charset",
     {"--charset=ebcdic", "-o", "out.c"},
     "",
     kSource,
     {},
     "",
     "srcfilter: unknown charset 'ebcdic'\r\n",
     1,
     {}},
    {"an unknown charset in the variable",
     {"-o", "out.c"},
     "klingon",
     kSource,
     {},
     "",
     "srcfilter: unknown charset 'klingon' (from DOSTOOLS_CHARSET)\r\n",
     1,
     {}},
    {"an unknown charset in the option, beside a good variable",
     {"--charset=latin9"},
     "utf-8",
     kSource,
     {},
     "",
     "srcfilter: unknown charset 'latin9'\r\n",
     1,
     {}},
    {"long options are spelt in lower case",
     {"-q", "--CHARSET=utf-8"},
     "",
     kSjis,
     {},
     kSjisDoubled,
     "srcfilter: warning: unknown option '--CHARSET=utf-8' ignored\r\n",
     0,
     {}},
    {"digit separators are dropped from every number",
     {"-q"},
     "",
     "n = 1'000'000; m = 0xFF'FF; o = 0'7; d = 1.5'0e3; b = 0b1010'1010; // c\r\n",
     {},
     "n = 1000000; m = 0xFFFF; o = 07; d = 1.50e3; b = 0xaa; /* c*/\r\n",
     "",
     0,
     {}},
    {"a quote that separates no digits keeps its meaning",
     {"-q"},
     "",
     "c = L'x' + u8'y' + 'a' + x1'2'; // d\r\nf(1,'a'); g(1''2); // e\r\n",
     {},
     "c = L'x' + u8'y' + 'a' + x1'2'; /* d*/\r\nf(1,'a'); g(1''2); /* e*/\r\n",
     "",
     0,
     {}},
    {"1'a' has a separator before the a, and a quote that opens a character constant",
     {"-q"},
     "",
     "x = 1'a'; // f\r\n// g\r\n",
     {},
     "x = 1a'; // f\r\n/* g*/\r\n",
     "",
     0,
     {}},
    {"a line comment that ends in a backslash: the code line that C99 joins to it",
     {"-q"},
     "",
     "int x = 1; // set \\\r\n x = 2;\r\n\r\n// also\\\r\n",
     {},
     "int x = 1; /* set \\*/\r\n x = 2;\r\n\r\n/* also\\*/\r\n",
     "srcfilter: warning: line 2: the line comment before it ends in a backslash; C99 would continue it onto this "
     "line, this filter does not\r\n",
     0,
     {}},
    {"a line comment that ends in a backslash, in LF text from a file; a Shift_JIS second byte is none",
     {"-q", "f.c"},
     "",
     "",
     {{"f.c", "a;\n// \\\nb;\n// \x95\\\nc;\n"}},
     "a;\r\n/* \\*/\r\nb;\r\n/* \x95\\*/\r\nc;\r\n",
     "srcfilter: warning: line 3: the line comment before it ends in a backslash; C99 would continue it onto this "
     "line, this filter does not\r\n",
     0,
     {{"f.c", "a;\n// \\\nb;\n// \x95\\\nc;\n"}}},
    {"a backslash before a blank warns too; none in a literal or at the end",
     {"-q"},
     "",
     "// a \\ \r\ns = \"\\\r\n// b\\\r\n\"; /* c \\\r\n */\r\n// d \\",
     {},
     "/* a \\ */\r\ns = \"\\\r\n// b\\\r\n\"; /* c \\\r\n */ \r\n/* d \\*/",
     "srcfilter: warning: line 2: the line comment before it ends in a backslash; C99 would continue it onto this "
     "line, this filter does not\r\n",
     0,
     {}},
    {"UTF-8 read as Shift_JIS",
     {"-q"},
     "",
     kUtf8,
     {},
     kUtf8Doubled,
     "srcfilter: warning: the input reads as UTF-8, but 2 backslashes were doubled as Shift_JIS (the first on "
     "line 2); for UTF-8 sources use --charset=utf-8\r\n",
     0,
     {}},
    {"one backslash doubled in UTF-8, after the banner and the other warnings",
     {},
     "",
     "// \xc3\xa9\\\n\"\xc3\x9f\\n\";\n/* a /* b */ open",
     {},
     "/* \xc3\xa9\\*/\r\n\"\xc3\x9f\\\\n\";\r\n/* a /* b */ open",
     kBanner +
         "srcfilter: warning: line 2: the line comment before it ends in a backslash; C99 would continue it onto "
         "this line, this filter does not\r\n"
         "srcfilter: warning: comment opened on line 3 is not closed\r\n"
         "srcfilter: note: comments nest, so each \"/*\" inside a comment needs its own \"*/\"; with "
         "--no-nest a comment ends at its first \"*/\"\r\n"
         "srcfilter: warning: the input reads as UTF-8, but 1 backslash was doubled as Shift_JIS (the first on "
         "line 2); for UTF-8 sources use --charset=utf-8\r\n",
     0,
     {}},
    {"no UTF-8 warning for ASCII",
     {"-q"},
     "",
     "puts(\"a\\n\"); // \\n\r\n",
     {},
     "puts(\"a\\n\"); /* \\n*/\r\n",
     "",
     0,
     {}},
    {"no UTF-8 warning for UTF-8 with nothing doubled",
     {"-q"},
     "",
     "puts(\"caf\xc3\xa9\\n\");\r\n",
     {},
     "puts(\"caf\xc3\xa9\\n\");\r\n",
     "",
     0,
     {}},
    {"no UTF-8 warning for Shift_JIS that is no UTF-8",
     {"-q"},
     "",
     kSjis + "// \x83\x65\x83\x58\r\n",
     {},
     kSjisDoubled + "/* \x83\x65\x83\x58*/\r\n",
     "",
     0,
     {}},
    {"no UTF-8 warning when the option names Shift_JIS",
     {"-q", "--charset=shift_jis"},
     "",
     kUtf8,
     {},
     kUtf8Doubled,
     "",
     0,
     {}},
    {"no UTF-8 warning when the variable names Shift_JIS", {"-q"}, "sjis", kUtf8, {}, kUtf8Doubled, "", 0, {}},
    {"UTF-8 cut short at the end is no UTF-8",
     {"-q"},
     "",
     kUtf8 + "\xe3\x83",
     {},
     kUtf8Doubled + "\xe3\x83",
     "",
     0,
     {}},
    {"a comment left open",
     {},
     "",
     "a\n/* b\n/* c */\n",
     {},
     "a\r\n/* b\r\n/* c */\r\n",
     kBanner + "srcfilter: warning: comment opened on line 2 is not closed\r\n"
               "srcfilter: note: comments nest, so each \"/*\" inside a comment needs its own \"*/\"; with "
               "--no-nest a comment ends at its first \"*/\"\r\n",
     0,
     {}},
    {"a comment left open without nesting",
     {"-q", "--no-nest"},
     "",
     "a\n\n/* b\n",
     {},
     "a\r\n\r\n/* b\r\n",
     "srcfilter: warning: comment opened on line 3 is not closed\r\n",
     0,
     {}},
};

// Each row runs by itself and uses non-fatal checks, so one failing row still lets the later ones
// run, and one run reports every mismatch in status, output, messages and files.
TEST(SrcfilterCli, GoldenCommandLines) {
  for (const GoldenCase& c : kGoldenCases) {
    SCOPED_TRACE(c.name);
    // A new directory for each row: files that an earlier row wrote would otherwise turn up in the
    // comparison with the files expected after.
    testutil::ScratchDir dir;
    for (const auto& [name, bytes] : c.before) dir.write(name, bytes);
    // An empty field removes the variable with env -u rather than leaving it alone, since a
    // DOSTOOLS_CHARSET set in the environment of whoever runs the tests would change the default
    // charset and with it the expected bytes.
    std::string command = (c.charset_variable.empty() ? "env -u DOSTOOLS_CHARSET "
                                                      : "env DOSTOOLS_CHARSET=" + c.charset_variable + " ") +
                          srcfilter_command();
    testutil::ProgramResult result = testutil::run_program(command, c.args, dir.path(), c.in);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_TRUE(testutil::matches_message(c.err, result.err, kUsageStart)) << result.err;
    EXPECT_EQ(dir.files(), c.after);
  }
}

// One warning for each of the first hundred lines whose line comment ends in
// a backslash, and one line that counts the rest.
// A stream that cannot be read twice takes its charset under --charset=auto
// at its first byte beyond ASCII, and says so at the end when the rest of it
// says another.
TEST(SrcfilterCli, AutoTakesAStreamsCharsetAtItsFirstByteBeyondAscii) {
  const struct {
    std::string in;
    std::string out;
    std::string err;
  } cases[] = {
      {kUtf8, kUtf8, ""},
      {kSjis, kSjisDoubled, ""},
      {"a;\r\n/* \xc3\xb6 */ s = \"\x95\x5c\";\r\n", "a;\r\n/* \xc3\xb6 */  s = \"\x95\x5c\";\r\n",
       "srcfilter: warning: --charset=auto took UTF-8 at line 2, but the input is no well-formed UTF-8 after it "
       "(for "
       "Shift_JIS use --charset=shift_jis)\r\n"},
      {"a;\r\ns = \"\xa4\xe8\\n\";\r\n", "a;\r\ns = \"\xa4\xe8\\\\n\";\r\n",
       "srcfilter: warning: --charset=auto took Shift_JIS at line 2, but the input reads as EUC-JP after it (for "
       "EUC-JP use --charset=single-byte)\r\n"},
  };
  testutil::ScratchDir dir;
  // Through a pipe: standard input is then no file to read twice.
  const std::string piped = "sh -c 'cat | \"$0\" \"$@\"' " + srcfilter_command();
  for (const auto& c : cases) {
    // Both ways to ask for auto have to behave alike, so each input runs once with the option and
    // once with the variable.
    for (const char* how : {"--charset=auto", "DOSTOOLS_CHARSET"}) {
      SCOPED_TRACE(std::string(how) + " " + c.in);
      const bool variable = std::string(how) == "DOSTOOLS_CHARSET";
      // An assignment in front of sh is inherited by the program inside the pipeline. In the other
      // run the option is given, and it takes precedence over any variable already set. The -q
      // keeps the banner out, so standard error can be compared exactly.
      testutil::ProgramResult result = testutil::run_program(
          (variable ? "DOSTOOLS_CHARSET=auto " : "") + piped,
          variable ? std::vector<std::string>{"-q"} : std::vector<std::string>{"-q", how}, dir.path(), c.in);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out, c.out);
      EXPECT_EQ(result.err, c.err);
    }
  }
}

TEST(SrcfilterCli, NamesTheFirstHundredLineCommentsThatEndInABackslash) {
  testutil::ScratchDir dir;
  std::string in;
  std::string err;
  for (int line = 1; line <= 103; ++line) {
    in += "x; // \\\r\n";
    // Each line after the first holds code, which C99 joins to the comment before it.
    if (line >= 2 && line <= 101) {
      err += "srcfilter: warning: line " + std::to_string(line) +
             ": the line comment before it ends in a backslash; C99 would continue it onto this line, this "
             "filter does not\r\n";
    }
  }
  err += "srcfilter: warning: 2 more line comments end in a backslash\r\n";
  testutil::ProgramResult result = testutil::run_program(srcfilter_command(), {"-q"}, dir.path(), in);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, err);
}

// FILE and -o are read as modsplit reads its command line: a '\\' that
// separates directories is a '/' on POSIX, and a message names the file as
// given. A name that a generated $exec.bat writes, sub\\c.c, is found.
TEST(SrcfilterCli, ReadsBackslashesInFileNamesAsDirectorySeparators) {
  // In the second case the input and the output are spelt differently but name the same file, and
  // the expected f.c~ shows that the program has to recognise this as filtering in place. The
  // third case fixes that only the lookup converts the backslash: the message repeats the argument
  // as typed.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
    int status;
    std::map<std::string, std::string> after;
  } cases[] = {
      {"FILE and -o with backslashes",
       {"-q", "-o", "out\\f.c", "sub\\f.c"},
       "",
       0,
       {{"sub/f.c", kSource}, {"out/f.c", kFiltered}}},
      {"in place by both spellings",
       {"-q", "-o", "sub/f.c", "sub\\f.c"},
       "",
       0,
       {{"sub/f.c", kFiltered}, {"sub/f.c~", kSource}}},
      {"a missing file by the name as given",
       {"-q", "sub\\missing.c"},
       "Can't read input.\r\nsrcfilter: sub\\missing.c: No such file or directory\r\n",
       1,
       {{"sub/f.c", kSource}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::ScratchDir dir;
    // Both directories exist before the run, so a name whose backslash was not converted would
    // show up as a new file in the top directory, or as an input that cannot be found.
    fs::create_directory(dir.path() / "sub");
    fs::create_directory(dir.path() / "out");
    dir.write("sub/f.c", kSource);
    testutil::ProgramResult result = testutil::run_program(srcfilter_command(), c.args, dir.path());
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(dir.files(), c.after);
  }
}

// Which 0x5C separates follows the charset, as in modsplit: in Shift_JIS the
// second byte of a pair is part of its character.
TEST(SrcfilterCli, ReadsTheSecondByteOfAShiftJisPairInAFileNameAsPartOfIt) {
  if (testutil::is_windows_program(srcfilter_command())) {
    GTEST_SKIP() << "the Windows program hands the name to the system as it is";
  }
  // Two readings of the same bytes: in Shift_JIS a single file name whose first character is 95
  // 5C, in other charsets the file x.c inside a directory named by the byte 95.
  const std::string name =
      "\x95\x5c"
      "x.c";
  // Input and output are the same argument, so exactly one of the two files is filtered and gains
  // a backup, and the expected map shows which reading was used. The second case sets a variable
  // that disagrees with the option, so file names have to follow the option as the text does.
  struct Case {
    std::vector<std::string> args;
    std::string charset_variable;
    std::map<std::string, std::string> after;
  } cases[] = {
      {{"-q", "-o", name, name}, "", {{name, kFiltered}, {name + "~", kSource}, {"\x95/x.c", kSource}}},
      {{"-q", "--charset=cp932", "-o", name, name},
       "utf-8",
       {{name, kFiltered}, {name + "~", kSource}, {"\x95/x.c", kSource}}},
      {{"-q", "--charset=utf-8", "-o", name, name},
       "",
       {{name, kSource}, {"\x95/x.c", kFiltered}, {"\x95/x.c~", kSource}}},
      {{"-q", "-o", name, name}, "latin-1", {{name, kSource}, {"\x95/x.c", kFiltered}, {"\x95/x.c~", kSource}}},
  };
  for (const Case& c : cases) {
    testutil::ScratchDir dir;
    fs::create_directory(dir.path() / "\x95");
    // Both candidates exist with the same content. With only one present, a wrong reading would
    // end in a missing file instead of showing which file was touched.
    dir.write(name, kSource);
    dir.write("\x95/x.c", kSource);
    std::string command = (c.charset_variable.empty() ? "env -u DOSTOOLS_CHARSET "
                                                      : "env DOSTOOLS_CHARSET=" + c.charset_variable + " ") +
                          srcfilter_command();
    testutil::ProgramResult result = testutil::run_program(command, c.args, dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(dir.files(), c.after) << c.args[1];
  }
}

TEST(SrcfilterCli, InPlaceKeepsTheFilesPermissions) {
  if (std::getenv("SRCFILTER") != nullptr) GTEST_SKIP() << "POSIX permissions, of the program built here";
  testutil::ScratchDir dir;
  dir.write("f.c", kSource);
  // Mode 0640 is a deliberate choice: under the common umask of 022 a newly created file would
  // normally come out as 0644, so a replacement that forgot to copy the old permissions would show
  // up in the check at the end.
  fs::permissions(dir.path() / "f.c", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  testutil::ProgramResult result = testutil::run_program(srcfilter_command(), {"-q", "-o", "f.c", "f.c"},
                                                         dir.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(dir.read("f.c"), kFiltered);
  EXPECT_EQ(fs::status(dir.path() / "f.c").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// -o replaces a file whole, but never the link that leads to it, nor a
// device or a pipe: as root, a new file put in place of /dev/null would take
// the device away.
TEST(SrcfilterCli, OutputThroughALinkOrIntoAPipeKeepsWhatTheNameIs) {
  if (std::getenv("SRCFILTER") != nullptr) GTEST_SKIP() << "POSIX links and FIFOs, of the program built here";
  testutil::ScratchDir dir;
  dir.write("real.c", kSource);
  fs::create_directory(dir.path() / "sub");
  // The target is relative to the directory of the link, not to the working directory of the
  // program, so following it wrongly from the top directory would look for real.c outside the
  // scratch directory.
  fs::create_symlink("../real.c", dir.path() / "sub" / "link.c");
  testutil::ProgramResult in_place = testutil::run_program(srcfilter_command(),
                                                           {"-q", "-o", "sub/link.c", "real.c"}, dir.path());
  EXPECT_EQ(in_place.status, 0) << in_place.err;
  // The link is checked here by itself, since the map of expected files below has no entry for it.
  EXPECT_TRUE(fs::is_symlink(dir.path() / "sub" / "link.c"));
  EXPECT_EQ(dir.read("real.c"), kFiltered);
  // In place: the backup beside the file that the link names.
  EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{{"real.c", kFiltered}, {"real.c~", kSource}}));

  // The read end is open before the run, so that its open for writing does
  // not wait; the output is small enough for the pipe to hold.
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer; O_NONBLOCK returns at once, which lets
  // this process hold the read end before the program starts.
  int read_end = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(read_end, 0);
  dir.write("f.c", kSource);
  testutil::ProgramResult piped = testutil::run_program(srcfilter_command(), {"-q", "-o", "fifo", "f.c"},
                                                        dir.path());
  EXPECT_EQ(piped.status, 0) << piped.err;
  std::string read_back(64, '\0');
  // The run has ended by now, but its bytes stay in the pipe because the read end was open
  // throughout. The expected text is 11 bytes, so 64 leaves room for surplus output to show. If
  // nothing was written, read gives 0 or an error, the string shrinks to empty and the comparison
  // fails instead of waiting.
  ssize_t got = read(read_end, read_back.data(), read_back.size());
  close(read_end);
  read_back.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  EXPECT_EQ(read_back, kFiltered);
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

// A name of standard output or error is that stream, written where it
// stands as -o - writes it: the file that the shell opened for it keeps what
// it held and what is written to it after. A loop of links is no file, and
// fails as opening it would, with the links as they were.
TEST(SrcfilterCli, OutputNamedAsAStandardStreamOrThroughALoopOfLinks) {
  if (std::getenv("SRCFILTER") != nullptr)
    GTEST_SKIP() << "POSIX links and descriptors, of the program built here";
  testutil::ScratchDir dir;
  dir.write("f.c", kSource);
  const std::string program = srcfilter_command();
  // Each command starts its log afresh with "before", so the cases can share one directory.
  // Opening the name anew and truncating it would lose that line. In the second case the log is
  // opened without append, so "after" lands in the right place only if the program writes through
  // the shell's own descriptor and moves the shared offset.
  struct Case {
    std::string name;
    std::string command;
    std::string log;
  } cases[] = {
      {"/dev/stdout, appended to", "echo before > log; " + program + " -q -o /dev/stdout f.c >> log",
       "before\n" + kFiltered},
      {"/proc/self/fd/1 between two writes of the shell",
       "{ echo before; " + program + " -q -o /proc/self/fd/1 f.c; echo after; } > log",
       "before\n" + kFiltered + "after\n"},
      {"/dev/stderr", "echo before > log; " + program + " -q -o /dev/stderr f.c 2>> log", "before\n" + kFiltered},
      {"a link to /dev/fd/1", "ln -sf /dev/fd/1 out.c; echo before > log; " + program + " -q -o out.c f.c >> log",
       "before\n" + kFiltered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string command = "cd " + testutil::shell_quote(dir.path().string()) + " && " + c.command;
    // The status is that of the last command in the line. In the second case that is echo, so
    // there a failure of the program shows only in the log.
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(dir.read("log"), c.log);
    EXPECT_EQ(dir.read("f.c"), kSource);
  }
  // Each link names the other, and the first is created while its target does not exist yet, which
  // symlinks allow. Afterwards both must still point where they did: a program that gave up
  // following and replaced l1 with a file would fail the checks below.
  fs::create_symlink("l2", dir.path() / "l1");
  fs::create_symlink("l1", dir.path() / "l2");
  testutil::ProgramResult looped = testutil::run_program(program, {"-q", "-o", "l1", "f.c"}, dir.path());
  EXPECT_EQ(looped.status, 1);
  EXPECT_TRUE(matches("Can't write output.\r\nsrcfilter: l1: " + kReason, looped.err)) << looped.err;
  EXPECT_EQ(fs::read_symlink(dir.path() / "l1"), "l2");
  EXPECT_EQ(fs::read_symlink(dir.path() / "l2"), "l1");

  // As many links as the system follows, 40, lead to the file; one more is a loop.
  dir.write("t0", "old\r\n");
  // Link tk points to t(k-1), so opening t40 follows 40 links before it reaches the regular file
  // t0, and opening t41 follows 41. The pair tests the limit from both sides.
  for (int k = 1; k <= 41; ++k) {
    fs::create_symlink("t" + std::to_string(k - 1), dir.path() / ("t" + std::to_string(k)));
  }
  testutil::ProgramResult forty = testutil::run_program(program, {"-q", "-o", "t40", "f.c"}, dir.path());
  EXPECT_EQ(forty.status, 0) << forty.err;
  EXPECT_EQ(dir.read("t0"), kFiltered);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "t40"));
  testutil::ProgramResult too_many = testutil::run_program(program, {"-q", "-o", "t41", "f.c"}, dir.path());
  EXPECT_EQ(too_many.status, 1);

  // Standard output a socket, which its name cannot open.
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in this order in the child: the socket first becomes descriptor 1, and only
  // then are the two original descriptors closed. Closing first would leave nothing to duplicate.
  posix_spawn_file_actions_adddup2(&actions, ends[0], 1);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  posix_spawn_file_actions_addclose(&actions, ends[1]);
  // With exec the program replaces the shell, so the process waited for below is the program
  // itself and the status is its own.
  const std::string command = "cd " + testutil::shell_quote(dir.path().string()) + " && exec " + program +
                              " -q -o /dev/stdout f.c";
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  // posix_spawn takes pointers to non-const char although it does not change the strings, hence
  // the cast. Passing environ hands the child the environment of the test.
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // This has to happen before the loop below. While the parent holds its own copy of the child's
  // end, read never reports the end of the data, and the test would hang after the program exits.
  close(ends[0]);
  std::string received;
  char buffer[256];
  for (ssize_t got; (got = read(ends[1], buffer, sizeof buffer)) > 0;) {
    received.append(buffer, static_cast<std::size_t>(got));
  }
  close(ends[1]);
  int status = 0;
  // Collects the child only after its output has been drained, so it can never be stuck writing to
  // a full socket while the parent waits for it.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(received, kFiltered);
}

// What is asked for has the host's line ends, so that `$(srcfilter
// --version)` holds no CR on POSIX; the usage text after a mistake has CR LF.
TEST(SrcfilterCli, HelpAndVersionReadNothingAndWriteNoBanner) {
  testutil::ScratchDir dir;
  const std::string help_start = testutil::requested_text(srcfilter_command(),
                                                          "Usage: srcfilter [options] [FILE]\n");
  const std::string version = testutil::requested_text(
      srcfilter_command(), "srcfilter (dostools) " DOSTOOLS_VERSION "\n" + std::string(testutil::kVersionNotice));
  // The third case fixes two rules at once: the first of --help and --version on the line decides
  // what is printed, and an unknown option before it still gets its warning on standard error.
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
    std::string err;
  } cases[] = {
      {{"--help"}, help_start, ""},
      {{"-h"}, help_start, ""},
      {{"-x", "--help", "--version"}, help_start, "srcfilter: warning: unknown option '-x' ignored\r\n"},
      {{"--version"}, version, ""},
  };
  for (const auto& c : cases) {
    // Standard input is a directory: reading it would fail the run.
    testutil::ProgramResult result = testutil::run_program(srcfilter_command(), c.args, dir.path(), {},
                                                           dir.path().string());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, c.err);
    EXPECT_TRUE(result.out.starts_with(c.first_line)) << result.out;
  }
  testutil::ProgramResult help = testutil::run_program(srcfilter_command(), {"--help"}, dir.path());
  // The entry for the bare -- has blanks on both sides, as otherwise the start of any long option
  // would satisfy it.
  for (const char* option :
       {"--no-nest", "--charset=NAME", "DOSTOOLS_CHARSET", "shift_jis", "utf-8", "single-byte", "-q, --quiet",
        "-o, --output=FILE", "-h, --help", "--version", "  --  "}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  // The whole text, line by line as the usage text after a mistake has it.
  testutil::ProgramResult mistake = testutil::run_program(srcfilter_command(), {"-o"}, dir.path());
  EXPECT_EQ(mistake.status, 1);
  // A Windows program ends lines with CR LF in both texts, so they must be equal as they are.
  // Elsewhere the requested help must hold no CR at all, and it equals the other text only once
  // its line ends are converted.
  if (testutil::is_windows_program(srcfilter_command())) {
    EXPECT_EQ(help.out, mistake.err);
  } else {
    EXPECT_EQ(help.out.find('\r'), std::string::npos);
    EXPECT_EQ(testutil::crlf(help.out), mistake.err);
  }
  testutil::ProgramResult shown = testutil::run_program(srcfilter_command(), {"--version"}, dir.path());
  EXPECT_EQ(shown.out, version);
}

TEST(SrcfilterCli, ReportsOutputThatCannotBeWritten) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  testutil::ScratchDir dir;
  // The two sizes meet the failure at different moments. Five bytes can wait in a buffer until the
  // last flush, so an error there is easy to miss, while 1 << 20 bytes, one MiB, is large enough
  // to fail while filtering is still going on.
  for (const std::string& in : {std::string("// x\n"), std::string(1 << 20, 'a')}) {
    testutil::ProgramResult result = testutil::run_program(srcfilter_command(), {}, dir.path(), in, {},
                                                           "/dev/full");
    EXPECT_EQ(result.status, 1);
    // The expected ending begins with the CR LF that closes the banner, which proves that the
    // message starts on a line of its own.
    EXPECT_TRUE(
        result.err.ends_with("\r\nCan't write output.\r\nsrcfilter: standard output: No space left on device\r\n"))
        << result.err;
  }
}

// A write that fails after many blocks, into a pipe that its reader closed
// or into a file past the size limit, is reported with the system's reason;
// -o leaves the old file and no other.
TEST(SrcfilterCli, ReportsAWriteThatFailsPartWay) {
  // The commands below rely on trap, ulimit and the exact wording of POSIX errors.
  if (std::getenv("SRCFILTER") != nullptr) GTEST_SKIP() << "POSIX signals and limits, of the program built here";
  testutil::ScratchDir dir;
  // Grows to the first multiple of 9 bytes that reaches 4 MiB: 466034 copies, 4194306 bytes. Each
  // copy gains 2 bytes when filtered, so the output passes 5 million bytes, far beyond what a pipe
  // holds and beyond the file limit set below.
  std::string big;
  while (big.size() < (std::size_t{4} << 20)) big += kSource;
  const std::string program = srcfilter_command();
  // An ignored signal stays ignored across exec, so trap '' PIPE makes the write fail with an
  // error instead of ending the program. The size limit case has no such trap: a program ended by
  // the signal would leave a status above 128 in the status file instead of 1. Both commands save
  // the program's own status there, because the shell's final status belongs to head or echo.
  struct Case {
    std::string name;
    std::string command;
    std::string reason;
  } cases[] = {
      {"a pipe closed by its reader",
       "trap '' PIPE; { " + program + " -q big.c 2>err; echo $? > status; } | head -c 1 > /dev/null",
       "standard output: Broken pipe"},
      {"a file past the size limit", "ulimit -f 1024; " + program + " -q -o out.c big.c 2>err; echo $? > status",
       "out.c: File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for each case, so that the check on out.c starts from the old content whatever
    // the case before did.
    dir.write("big.c", big);
    dir.write("out.c", "old\r\n");
    std::string command = "cd " + testutil::shell_quote(dir.path().string()) + " && " + c.command;
    std::system(command.c_str());
    EXPECT_EQ(dir.read("status"), "1\n");
    EXPECT_EQ(dir.read("err"), "Can't write output.\r\nsrcfilter: " + c.reason + "\r\n");
    // The err entry is read back from the directory because its content was checked just above;
    // what this comparison adds is that out.c is still the old file and that no partly written
    // file remains beside it.
    EXPECT_EQ(dir.files(),
              (std::map<std::string, std::string>{
                  {"big.c", big}, {"out.c", "old\r\n"}, {"err", dir.read("err")}, {"status", "1\n"}}));
  }
}

TEST(SrcfilterCli, ReportsInputThatCannotBeRead) {
  testutil::ScratchDir dir;
  // A directory can be opened for reading, but reading from it fails, so the error arises at the
  // first read and not when the input is opened.
  testutil::ProgramResult result = testutil::run_program(srcfilter_command(), {}, dir.path(), {},
                                                         dir.path().string());
  EXPECT_EQ(result.status, 1);
  // The search includes the CR LF that ends the banner, so the message has to start a new line;
  // adding 2 below skips those two bytes. The fatal check in between matters: with npos, the
  // substring would start at a meaningless offset.
  std::size_t message = result.err.find("\r\nCan't read input.\r\n");
  ASSERT_NE(message, std::string::npos) << result.err;
  EXPECT_TRUE(
      matches("Can't read input.\r\nsrcfilter: standard input: " + kReason, result.err.substr(message + 2)))
      << result.err;
  // Nothing may reach standard output before the failure, so a caller that looks only at the
  // output does not mistake it for a filtered file.
  EXPECT_EQ(result.out, "");
}

}  // namespace
