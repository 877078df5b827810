// SPDX-License-Identifier: MIT
// srcfilter's warnings end to end, as the built program words them: a bare
// "0b", EUC-JP read as Shift_JIS, the note on nesting only after a comment
// that held an inner "/*", and every warning in the order it is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

// Runs the built srcfilter on small inputs and compares its exit status, output and messages byte
// for byte. Each row of the case table holds arguments, a charset setting, an input and both
// expected streams, and the first test turns a row into one run in a scratch directory of its own.
// The second test builds its input and expected messages in a loop instead, to pass the limit
// after which warnings are counted rather than named.
std::string srcfilter_command() { return testutil::program_command("SRCFILTER", SRCFILTER_PATH); }

struct WarningCase {
  const char* name;
  std::vector<std::string> args;
  std::string charset_variable;  // DOSTOOLS_CHARSET, unset when empty
  std::string in;
  std::string out;
  // Compared whole, so an empty string demands that nothing at all reaches standard error, and a
  // row without -q has to include the banner.
  std::string err;
};

// A std::string defined ahead of kCases, because the table's last row concatenates it while the
// table itself is being initialized.
const std::string kNestNote =
    "srcfilter: note: comments nest, so each \"/*\" inside a comment needs its own \"*/\"; with --no-nest a "
    "comment ends at its first \"*/\"\r\n";
// Begins at the colon, since the row that uses it supplies the prefix with the line number.
const std::string kJoined =
    ": the line comment before it ends in a backslash; C99 would continue it onto this line, this filter does "
    "not\r\n";

const WarningCase kCases[] = {
    {"a bare 0b, on each line where one stands",
     {"-q"},
     "",
     "x = 0b;\r\n#define J(l) asm(\"jne \" #l)\r\nJ(0b); y = 0b1;\r\n",
     "x = 0x00;\r\n#define J(l) asm(\"jne \" #l)\r\nJ(0x00); y = 0x01;\r\n",
     "srcfilter: warning: line 1: '0b' with no binary digit after it became 0x00\r\n"
     "srcfilter: warning: line 3: '0b' with no binary digit after it became 0x00\r\n"},
    {"no warning for 0b with digits, or in a word", {"-q"}, "", "0b1 0B0 x0b\r\n", "0x01 0x00 x0b\r\n", ""},
    {"EUC-JP read as Shift_JIS",
     {"-q"},
     "",
     "a;\r\nputs(\"\xa4\xe8\\n\");\r\ns = \"\xa4\xe0\xa4\xe1\xa4\xe2\\\\Z\";\r\n",
     "a;\r\nputs(\"\xa4\xe8\\\\n\");\r\ns = \"\xa4\xe0\xa4\xe1\xa4\xe2\\\\\\Z\";\r\n",
     "srcfilter: warning: the input reads as EUC-JP, but 2 backslashes were doubled as Shift_JIS (the first on "
     "line 2); for EUC-JP sources use --charset=single-byte\r\n"},
    {"one backslash doubled in EUC-JP",
     {"-q"},
     "",
     "puts(\"\xa4\xe8\\n\");\r\n",
     "puts(\"\xa4\xe8\\\\n\");\r\n",
     "srcfilter: warning: the input reads as EUC-JP, but 1 backslash was doubled as Shift_JIS (the first on "
     "line 1); for EUC-JP sources use --charset=single-byte\r\n"},
    {"EUC-JP with --charset=single-byte passes exactly",
     {"-q", "--charset=single-byte"},
     "",
     "puts(\"\xa4\xe8\\n\");\r\n",
     "puts(\"\xa4\xe8\\n\");\r\n",
     ""},
    {"no EUC-JP warning when the variable names Shift_JIS",
     {"-q"},
     "sjis",
     "puts(\"\xa4\xe8\\n\");\r\n",
     "puts(\"\xa4\xe8\\\\n\");\r\n",
     ""},
    {"no EUC-JP warning for Shift_JIS text", {"-q"}, "", "s = \"\x95\x5c\";\r\n", "s = \"\x95\x5c\x5c\";\r\n", ""},
    {"no EUC-JP warning for EUC-JP with nothing doubled",
     {"-q"},
     "",
     "s = \"\xa4\xa2\x8e\xb1\";\r\n",
     "s = \"\xa4\xa2\x8e\xb1\";\r\n",
     ""},
    {"no note on nesting after a comment with no inner opener",
     {},
     "",
     "a;\r\n/* open\r\n",
     "a;\r\n/* open\r\n",
     "Quelvo ver 1.12PP   (pre-processer)\r\n"
     "C source pre-pass: line comments, binary constants, Shift_JIS backslashes.\r\n"
     "srcfilter: warning: comment opened on line 2 is not closed\r\n"},
    {"every warning, in its order",
     {"-q"},
     "",
     "// a \\\r\nx = 0b;\r\n\"\xa4\xe8\\n\";\r\n/* a /* b */\x1a more",
     "/* a \\*/\r\nx = 0x00;\r\n\"\xa4\xe8\\\\n\";\r\n/* a /* b */",
     "srcfilter: warning: the input ends at a 0x1A byte on line 4; the bytes after it were not read\r\n"
     "srcfilter: warning: line 2" +
         kJoined +
         "srcfilter: warning: line 2: '0b' with no binary digit after it became 0x00\r\n"
         "srcfilter: warning: comment opened on line 4 is not closed\r\n" +
         kNestNote +
         "srcfilter: warning: the input reads as EUC-JP, but 1 backslash was doubled as Shift_JIS (the first on "
         "line 3); for EUC-JP sources use --charset=single-byte\r\n"},
};

TEST(SrcfilterWarningsCli, WordsEachWarning) {
  for (const WarningCase& c : kCases) {
    SCOPED_TRACE(c.name);
    testutil::ScratchDir dir;
    // A DOSTOOLS_CHARSET in the tester's own environment would change the results, so env removes
    // it unless the row sets one. The value enters the shell text unquoted and must be a plain
    // word such as sjis.
    std::string command = (c.charset_variable.empty() ? "env -u DOSTOOLS_CHARSET "
                                                      : "env DOSTOOLS_CHARSET=" + c.charset_variable + " ") +
                          srcfilter_command();
    testutil::ProgramResult result = testutil::run_program(command, c.args, dir.path(), c.in);
    // Warnings leave the status at 0, even for a comment that is never closed.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

// The first hundred bare "0b" are named, and one line counts the rest.
TEST(SrcfilterWarningsCli, NamesTheFirstHundredBareBinaries) {
  testutil::ScratchDir dir;
  std::string in;
  std::string err;
  for (int line = 1; line <= 103; ++line) {
    in += "f(0b);\r\n";
    if (line <= 100) {
      err += "srcfilter: warning: line " + std::to_string(line) +
             ": '0b' with no binary digit after it became 0x00\r\n";
    }
  }
  err += "srcfilter: warning: 3 more '0b' with no binary digit after them became 0x00\r\n";
  testutil::ProgramResult result = testutil::run_program(srcfilter_command(), {"-q"}, dir.path(), in);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, err);
}

}  // namespace
