// SPDX-License-Identifier: MIT
// modsplit end to end: the built program in a scratch directory; the exit
// status, standard error and the bytes of every file in the directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

const std::string kUsage =
    "Usage:modsplit [options] inputfile\r\nOptions:\r\n-o filename :Output Library's "
    "filename.\r\n-r :Reverse link order mode\r\n"
    "--charset=NAME :Charset of module names: shift_jis, utf-8, single-byte.\r\n"
    "-- :End of options.\r\n--help :Show this text.\r\n--version :Show the version.\r\n";

// The warning for a template that is missing.
std::string no_template(const char* name, int modules) {
  return "modsplit: warning: no " + std::string(name) + ": " + std::to_string(modules) +
         " module(s) get no commands\r\n";
}
const std::string kCrel = "cc -c %1.c\r\nlib %2 +%1\r\n";
const std::string kArel = "as %1\r\nlib %2 +%1\r\n";

struct CliCase {
  const char* name;
  std::vector<std::string> args;
  Files given;       // before the run; a name ending in '/' is a directory
  Files links = {};  // symbolic links made before the run, name to target
  int status = 0;
  std::string out = "";
  std::string err = "";
  Files made = {};  // files the run creates or changes
};

std::string modsplit_command() { return testutil::program_command("MODSPLIT", MODSPLIT_PATH); }

void run_case(const CliCase& c) {
  SCOPED_TRACE(c.name);
  testutil::ScratchDir dir;
  Files expected;
  for (const auto& [name, bytes] : c.given) {
    if (name.ends_with('/')) {
      fs::create_directories(dir.path() / name);
    } else {
      dir.write(name, bytes);
      expected[name] = bytes;
    }
  }
  for (const auto& [name, target] : c.links) fs::create_symlink(target, dir.path() / name);
  for (const auto& [name, bytes] : c.made) expected[name] = bytes;
  testutil::ProgramResult result = testutil::run_program(modsplit_command(), c.args, dir.path());
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(dir.files(), expected);
}

const CliCase kSplitting[] = {
    {.name = "modules with a header block and both templates",
     .args = {"-o", "my.lib", "b.txt"},
     .given = {{"b.txt", "skipped\r\n--\r\n#include <x.h>\r\n-a.c\r\nint a;\r\n-  b.asm\r\n mov ax,1\r\n"},
               {"crel.bat", kCrel},
               {"arel.bat", kArel}},
     .made = {{"a.c", "\r\n#include <x.h>\r\nint a;\r\n\x1a"},
              {"b.asm", "\r\n#include <x.h>\r\n mov ax,1\r\n\x1a"},
              {"$exec.bat", "cc -c a.c\r\nlib my.lib +a\r\nas b\r\nlib my.lib +b\r\n"}}},
    {.name = "reverse order changes the script only",
     .args = {"-r", "b.txt"},
     .given = {{"b.txt", "-a.c\nA\n-b.asm\nB\n-c.c\nC\n"}, {"crel.bat", kCrel}, {"arel.bat", kArel}},
     .made = {{"a.c", "A\r\n\x1a"},
              {"b.asm", "B\r\n\x1a"},
              {"c.c", "C\r\n\x1a"},
              {"$exec.bat",
               "cc -c c.c\r\nlib newlib.lib +c\r\nas b\r\nlib newlib.lib +b\r\ncc -c a.c\r\nlib "
               "newlib.lib +a\r\n"}}},
    {.name = "no directive gives an empty script",
     .args = {"b.txt"},
     .given = {{"b.txt", "int x;\r\n-\r\n\r\n"}, {"crel.bat", kCrel}},
     .made = {{"$exec.bat", ""}}},
    {.name = "lines that look like directives are directives",
     .args = {"b.txt"},
     .given = {{"b.txt", "-m.c\nx = y\n-1,\n--i;\n-n.c\nz\n"}},
     .err = no_template("crel.bat", 2) + no_template("arel.bat", 1),
     .made = {{"m.c", "x = y\r\n\x1a"}, {"1,", "\x1a"}, {"n.c", "\r\nz\r\n\x1a"}, {"$exec.bat", ""}}},
    {.name = "a new header block replaces the old one; two in a row leave it empty",
     .args = {"b.txt"},
     .given = {{"b.txt", "--\nH1\n-a.c\n--\nH2\n-b.c\n--\n--\n-c.c\nc\n--\n"}},
     .err = no_template("crel.bat", 3),
     .made = {{"a.c", "\r\nH1\r\n\x1a"}, {"b.c", "\r\nH2\r\n\x1a"}, {"c.c", "\r\nc\r\n\x1a"}, {"$exec.bat", ""}}},
    {.name = "the same name twice: the second body wins, the script names it twice",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.asm\nfirst\n-a.asm\nsecond"}, {"arel.bat", "as %1"}},
     .err = "modsplit: warning: module a.asm appears again (line 3); the later one is kept\r\n",
     .made = {{"a.asm", "second\r\n\x1a"}, {"$exec.bat", "as a\r\nas a\r\n"}}},
    {.name = "input after the end mark is not read; CR bytes are dropped everywhere",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\r\nx\ry\r\n\x1a-b.c\r\n"},
               {"crel.bat",
                "cc %1\r\n\x1a"
                "echo never\r\n"}},
     .made = {{"a.c", "xy\r\n\x1a"}, {"$exec.bat", "cc a\r\n"}}},
    {.name = "lines of any length stay whole",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\n" + std::string(1023, 'x') + "\n" + std::string(1023, 'y') + "-no.c\n"},
               {"crel.bat", "rem " + std::string(600, '=') + "%1\n"}},
     .made = {{"a.c", std::string(1023, 'x') + "\r\n" + std::string(1023, 'y') + "-no.c\r\n\x1a"},
              {"$exec.bat", "rem " + std::string(600, '=') + "a\r\n"}}},
    {.name = "NUL bytes in content are kept",
     .args = {"b.txt"},
     .given = {{"b.txt", std::string("-a.c\nx\0y\n", 9)}, {"crel.bat", ""}},
     .made = {{"a.c", std::string("x\0y\r\n\x1a", 6)}, {"$exec.bat", ""}}},
    {.name = "a backslash in a module name is a directory separator on this host",
     .args = {"b.txt"},
     .given = {{"b.txt", "-sub\\foo.c\nint foo;\n-src.old\\bar.c\n"},
               {"sub/", ""},
               {"src.old/", ""},
               {"crel.bat", "cc %1.c\n"},
               {"arel.bat", "as [%1]\n"}},
     .made = {{"sub/foo.c", "int foo;\r\n\x1a"},
              {"src.old/bar.c", "\x1a"},
              {"$exec.bat", "cc sub\\foo.c\r\ncc src.old\\bar.c\r\n"}}},
    {.name = "missing, directory and empty templates contribute nothing",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\n-b.asm\n"}, {"crel.bat/", ""}, {"arel.bat", ""}},
     .links = {{"AREL.BAT", "not-there"}},
     .err = no_template("crel.bat", 1),
     .made = {{"a.c", "\x1a"}, {"b.asm", "\x1a"}, {"$exec.bat", ""}}},
    {.name = "templates copied from a DOS-style disk have capital names",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\n-b.asm\n"}, {"CREL.BAT", "cc %1\n"}, {"AREL.BAT", "as %1\n"}},
     .made = {{"a.c", "\x1a"}, {"b.asm", "\x1a"}, {"$exec.bat", "cc a\r\nas b\r\n"}}},
    {.name = "the lower-case template wins over the capital one",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\n"}, {"crel.bat", "lower %1\n"}, {"CREL.BAT", "upper %1\n"}},
     .made = {{"a.c", "\x1a"}, {"$exec.bat", "lower a\r\n"}}},
    {.name = "a byte order mark starts the bundle and a template; no output has one",
     .args = {"b.txt"},
     .given = {{"b.txt", "\xef\xbb\xbf-a.c\r\nint a;\r\n"},
               {"crel.bat",
                "\xef\xbb\xbf"
                "cc %1.c\r\n"}},
     .made = {{"a.c", "int a;\r\n\x1a"}, {"$exec.bat", "cc a.c\r\n"}}},
    {.name = "trailing blanks are no part of a name; %1 and %2 are filled in one pass",
     .args = {"-o", "L", "b.txt"},
     .given = {{"b.txt", "-one.c  \t\r\nint one;\r\n-a%2b.c\r\n"}, {"crel.bat", "cc -c %1.c %2\r\n"}},
     .made = {{"one.c", "int one;\r\n\x1a"},
              {"a%2b.c", "\x1a"},
              {"$exec.bat", "cc -c one.c L\r\ncc -c a%2b.c L\r\n"}}},
    {.name = "after -- the next argument is the bundle, whatever it looks like",
     .args = {"--", "-x.bun"},
     .given = {{"-x.bun", "-sub.d\\io.c\n"}, {"sub.d/", ""}, {"crel.bat", "cc %1.c\n"}},
     .made = {{"sub.d/io.c", "\x1a"}, {"$exec.bat", "cc sub.d\\io.c\r\n"}}},
    {.name = "a template that is the last module reads as that module's whole body",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\nint a;\n-crel.bat\ncc %1.c\nlib %2 +%1\n"}, {"crel.bat", "old\n"}},
     .err = no_template("arel.bat", 1),
     .made = {{"a.c", "int a;\r\n\x1a"},
              {"crel.bat", "cc %1.c\r\nlib %2 +%1\r\n\x1a"},
              {"$exec.bat", "cc a.c\r\nlib newlib.lib +a\r\n"}}},
};

TEST(ModsplitCli, SplitsBundlesAndWritesTheScript) {
  for (const CliCase& c : kSplitting) run_case(c);
}

// On POSIX hosts only: a Windows program hands the name to the system as it
// is, and the system's own code page decides what a 0x5C there means.
TEST(ModsplitCli, KeepsTheSecondByteOfAShiftJisCharacterInTheName) {
  if (testutil::is_windows_program(modsplit_command())) {
    GTEST_SKIP() << "the Windows program makes the name by its Unicode characters, which tests/windows.sh finds";
  }
  run_case({.name = "a Shift_JIS character whose second byte is 0x5C stays in the name",
            .args = {"b.txt"},
            .given = {{"b.txt", "-\x95\x5c.c\nint a;\n-sub\\\x95\x5c.c\nint b;\n"},
                      {"sub/", ""},
                      {"crel.bat", "cc %1.c\n"}},
            .made = {{"\x95\x5c.c", "int a;\r\n\x1a"},
                     {"sub/\x95\x5c.c", "int b;\r\n\x1a"},
                     {"$exec.bat", "cc \x95\x5c.c\r\ncc sub\\\x95\x5c.c\r\n"}}});
}

const CliCase kFailures[] = {
    {.name = "no argument shows the usage text and leaves an old script alone",
     .args = {},
     .given = {{"$exec.bat", "old"}},
     .status = 1,
     .err = kUsage},
    {.name = "an unknown option shows the usage text",
     .args = {"-x", "b.txt"},
     .given = {{"b.txt", "-a.c\n"}},
     .status = 1,
     .err = kUsage},
    {.name = "a library name longer than 63 characters shows the usage text",
     .args = {"-o", std::string(64, 'l'), "b.txt"},
     .given = {{"b.txt", "-a.c\n"}},
     .status = 1,
     .err = kUsage},
    {.name = "a missing bundle",
     .args = {"none.txt"},
     .given = {},
     .status = 1,
     .err = "Can't open input file\r\nmodsplit: none.txt: No such file or directory\r\n"},
    {.name = "a bundle that is a directory",
     .args = {"dir"},
     .given = {{"dir/", ""}},
     .status = 1,
     .err = "Can't open input file\r\nmodsplit: dir: Is a directory\r\n"},
    {.name = "a script that cannot be created",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\n"}, {"$exec.bat/", ""}},
     .status = 1,
     .err = "Can't open input file\r\nmodsplit: $exec.bat: Is a directory\r\n"},
    {.name = "a blank module name ends the run; finished modules stay",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\nint a;\n-\t\nlost\n"}, {"crel.bat", kCrel}, {"$exec.bat", "old"}},
     .status = 1,
     .err = "Can't open output file.\r\n",
     .made = {{"a.c", "int a;\r\n\x1a"}, {"$exec.bat", ""}}},
    {.name = "a module name that is a directory",
     .args = {"b.txt"},
     .given = {{"b.txt", "-d\n"}, {"d/", ""}},
     .status = 1,
     .err = "Can't open output file.\r\nmodsplit: d: Is a directory\r\n",
     .made = {{"$exec.bat", ""}}},
    {.name = "a module name in a missing directory",
     .args = {"b.txt"},
     .given = {{"b.txt", "-no\\such.c\n"}},
     .status = 1,
     .err = "Can't open output file.\r\nmodsplit: no\\such.c: No such file or directory\r\n",
     .made = {{"$exec.bat", ""}}},
    {.name = "a module name holding NUL",
     .args = {"b.txt"},
     .given = {{"b.txt", std::string("-a\0b.c\n", 7)}},
     .status = 1,
     .err = "Can't open output file.\r\n",
     .made = {{"$exec.bat", ""}}},
    // The bundle is the user's only copy of their sources: nothing overwrites it.
    {.name = "a module with the bundle's own name",
     .args = {"lib.c"},
     .given = {{"lib.c", "-a.c\nint a;\n-lib.c\nint lib;\n"}},
     .status = 1,
     .err = "Can't open output file.\r\nmodsplit: lib.c: would overwrite the bundle\r\n",
     .made = {{"a.c", "int a;\r\n\x1a"}, {"$exec.bat", ""}}},
    {.name = "a module that is the bundle by another spelling",
     .args = {"lib.c"},
     .given = {{"lib.c", "-sub\\..\\lib.c\nint lib;\n"}, {"sub/", ""}},
     .status = 1,
     .err = "Can't open output file.\r\nmodsplit: sub\\..\\lib.c: would overwrite the bundle\r\n",
     .made = {{"$exec.bat", ""}}},
    {.name = "a module that is the bundle through a link",
     .args = {"./sub\\b.txt"},
     .given = {{"sub/", ""}, {"sub/b.txt", "-link.c\nint lib;\n"}},
     .links = {{"link.c", "sub/b.txt"}},
     .status = 1,
     .err = "Can't open output file.\r\nmodsplit: link.c: would overwrite the bundle\r\n",
     .made = {{"$exec.bat", ""}}},
    {.name = "a bundle named like the script",
     .args = {"$exec.bat"},
     .given = {{"$exec.bat", "-a.c\nint a;\n"}},
     .status = 1,
     .err = "Can't open input file\r\nmodsplit: $exec.bat: would overwrite the bundle\r\n"},
    {.name = "a script that is the bundle through a link",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\nint a;\n"}},
     .links = {{"$exec.bat", "b.txt"}},
     .status = 1,
     .err = "Can't open input file\r\nmodsplit: $exec.bat: would overwrite the bundle\r\n"},
    {.name = "a module named like the script is refused, so no tail of it stays in the script",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\nint a;\n-$exec.bat\ndel *.*\n"}, {"crel.bat", kCrel}},
     .status = 1,
     .err = "Can't open output file.\r\nmodsplit: $exec.bat: would overwrite the build script\r\n",
     .made = {{"a.c", "int a;\r\n\x1a"}, {"$exec.bat", ""}}},
    {.name = "a module that is the script through a link",
     .args = {"b.txt"},
     .given = {{"b.txt", "-s.bat\ndel *.*\n"}, {"$exec.bat", "old"}},
     .links = {{"s.bat", "$exec.bat"}},
     .status = 1,
     .err = "Can't open output file.\r\nmodsplit: s.bat: would overwrite the build script\r\n",
     .made = {{"$exec.bat", ""}}},
    {.name = "an unknown charset shows the usage text",
     .args = {"--charset=ebcdic", "b.txt"},
     .given = {{"b.txt", "-a.c\n"}, {"$exec.bat", "old"}},
     .status = 1,
     .err = kUsage},
};

// Help and version as the only argument go to standard output; with anything
// else on the command line they are options like any other.
const CliCase kHelp[] = {
    {.name = "--help", .args = {"--help"}, .given = {{"$exec.bat", "old"}}, .out = kUsage},
    {.name = "-h", .args = {"-h"}, .given = {}, .out = kUsage},
    {.name = "-?", .args = {"-?"}, .given = {}, .out = kUsage},
    {.name = "/?", .args = {"/?"}, .given = {}, .out = kUsage},
    {.name = "--version",
     .args = {"--version"},
     .given = {},
     .out = "modsplit (dostools) " DOSTOOLS_VERSION "\r\n" + std::string(testutil::kVersionNotice)},
    {.name = "-h before a bundle is an unknown option",
     .args = {"-h", "b.txt"},
     .given = {{"b.txt", "-a.c\n"}},
     .status = 1,
     .err = kUsage},
    {.name = "--version before a bundle is an unknown option",
     .args = {"--version", "b.txt"},
     .given = {{"b.txt", "-a.c\n"}},
     .status = 1,
     .err = kUsage},
};

TEST(ModsplitCli, ShowsHelpAndVersionOnStandardOutput) {
  for (const CliCase& c : kHelp) run_case(c);
}

TEST(ModsplitCli, ReportsEveryFailureWithItsMessage) {
  for (const CliCase& c : kFailures) run_case(c);
}

// DOSTOOLS_CHARSET counts only when no option is given; a name it does not
// know shows the usage text.
TEST(ModsplitCli, ReadsTheCharsetVariableWhenNoOptionIsGiven) {
  testutil::ScratchDir dir;
  dir.write("b.txt", "-a.asm\n");
  dir.write("arel.bat", "as %1\n");
  const std::string bogus = "env DOSTOOLS_CHARSET=bogus " + modsplit_command();
  testutil::ProgramResult result = testutil::run_program(bogus, {"b.txt"}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, kUsage);
  EXPECT_FALSE(fs::exists(dir.path() / "a.asm"));
  result = testutil::run_program(bogus, {"--charset=utf-8", "b.txt"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(dir.read("$exec.bat"), "as a\r\n");
}

// Writes to a full device: the failure is reported, not taken for success.
TEST(ModsplitCli, ReportsOutputThatCannotBeWritten) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  if (testutil::is_windows_program(modsplit_command())) GTEST_SKIP() << "/dev/full is a POSIX device";
  {
    testutil::ScratchDir dir;
    dir.write("b.txt", "-a.c\nint a;\n-/dev/full\nx\n-c.c\n");
    testutil::ProgramResult result = testutil::run_program(modsplit_command(), {"b.txt"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Can't write output file.\r\nmodsplit: /dev/full: No space left on device\r\n");
    EXPECT_EQ(dir.read("a.c"), "int a;\r\n\x1a");
    EXPECT_FALSE(fs::exists(dir.path() / "c.c"));
    EXPECT_TRUE(fs::exists("/dev/full")) << "a device is never removed";
  }
  {
    testutil::ScratchDir dir;
    dir.write("b.txt", "-a.c\nint a;\n");
    dir.write("crel.bat", "cc %1\n");
    fs::create_symlink("/dev/full", dir.path() / "$exec.bat");
    testutil::ProgramResult result = testutil::run_program(modsplit_command(), {"b.txt"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Can't write output file.\r\nmodsplit: $exec.bat: No space left on device\r\n");
    EXPECT_EQ(dir.read("a.c"), "int a;\r\n\x1a");
  }
}

// A template that exists but cannot be opened; the reason is the host's own.
const CliCase kLoopedTemplate = {
    .name = "a template that exists but cannot be opened",
    .args = {"b.txt"},
    .given = {{"b.txt", "-a.c\nint a;\n-b.asm\n"}, {"arel.bat", kArel}},
    .links = {{"crel.bat", "crel.bat"}},
    .status = 1,
    .err = "Can't read input file.\r\nmodsplit: crel.bat: Too many levels of symbolic links\r\n",
    .made = {{"a.c", "int a;\r\n\x1a"}, {"b.asm", "\x1a"}, {"$exec.bat", ""}}};

TEST(ModsplitCli, ReportsInputThatCannotBeRead) {
  if (testutil::is_windows_program(modsplit_command())) {
    GTEST_SKIP() << "a link that loops and /proc are POSIX; the reasons are the host's own";
  }
  run_case(kLoopedTemplate);
  // Reading this file from its start fails with an I/O error.
  if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc here";
  {
    testutil::ScratchDir dir;
    testutil::ProgramResult result = testutil::run_program(modsplit_command(), {"/proc/self/mem"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Can't read input file.\r\nmodsplit: /proc/self/mem: Input/output error\r\n");
    EXPECT_EQ(dir.read("$exec.bat"), "");
  }
  {
    testutil::ScratchDir dir;
    dir.write("b.txt", "-a.c\nint a;\n");
    fs::create_symlink("/proc/self/mem", dir.path() / "crel.bat");
    testutil::ProgramResult result = testutil::run_program(modsplit_command(), {"b.txt"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Can't read input file.\r\nmodsplit: crel.bat: Input/output error\r\n");
    EXPECT_EQ(dir.read("$exec.bat"), "");
  }
}

}  // namespace
