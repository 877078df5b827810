// SPDX-License-Identifier: MIT
// modsplit end to end: the built program in a scratch directory; the exit
// status, standard error and the bytes of every file in the directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// The usage text with LF line ends, as --help writes it on POSIX; after a
// mistake it goes to standard error with CR LF, as kUsage.
const std::string kUsageText =
    "Usage:modsplit [options] inputfile\nOptions:\n-o filename :Output Library's "
    "filename.\n-r :Reverse link order mode\n"
    "--charset=NAME :Charset of module names: shift_jis, utf-8, single-byte, auto.\n"
    "-- :End of options.\n--help :Show this text.\n--version :Show the version.\n";
// Built from kUsageText while the program starts. Objects at namespace scope in one source file
// are initialized from top to bottom, so this line must stay below kUsageText and above kFailures,
// which copies it into the expected messages.
const std::string kUsage = testutil::crlf(kUsageText);

// The warnings of a bundle that names no module, and of one whose end mark
// comes before more bytes.
std::string no_module(const char* bundle) {
  // The bundle is named just as the command line spells it. For the argument "b.txt" the text
  // begins "modsplit: warning: b.txt names no module". The CR LF belongs to it, since run_case
  // compares standard error byte for byte.
  return "modsplit: warning: " + std::string(bundle) +
         " names no module (a module begins with a line '-NAME')\r\n";
}
std::string unread_after(const char* file, int line) {
  // `line` counts from 1 and is the line that holds the mark. In "-a.c\r\nx\ry\r\n\x1a-b.c\r\n"
  // two line ends come before the mark, so the case expects 3; the lone CR inside "x\ry" starts no
  // line. `file` may be the bundle or a template.
  return "modsplit: warning: " + std::string(file) + ": the input ends at a 0x1A byte on line " +
         std::to_string(line) + "; the bytes after it were not read\r\n";
}
// The warning for a module name that no DOS file name can be.
std::string not_a_dos_name(int line, const std::string& name, const std::string& byte) {
  // `byte` arrives with its quotes, as "','" or "' '", and goes in unchanged. `name` is the name
  // after the directive's '-', so the line "-1," gives '1,'. The module is still written, so a
  // case that expects this warning lists the file in `made` as well.
  return "modsplit: warning: line " + std::to_string(line) + ": module name '" + name + "' holds " + byte +
         ", which DOS file names cannot; is the line part of the module before it?\r\n";
}

// Stands for the directory a case runs in, as the program names it, in the
// messages that a case expects (run_case puts it in).
const std::string kRunDirectory = "<the run's directory>";

// The warning for a template that is missing.
std::string no_template(const char* name, int modules) {
  // `modules` counts only the modules that this template would serve: crel.bat those whose name
  // ends in .c, arel.bat the others. A bundle with m.c, "1," and n.c therefore expects 2 for
  // crel.bat and 1 for arel.bat. The result still holds the placeholder for the directory, so it
  // can be compared only after in_directory has gone over it.
  return "modsplit: warning: no " + std::string(name) + ": " + std::to_string(modules) +
         " module(s) get no commands (looked in " + kRunDirectory + ")\r\n";
}
// For each .c module the program copies this text to the script, with %1 as the module's name
// without its extension and %2 as the library. With a.c and my.lib it gives "cc -c a.c" and "lib
// my.lib +a".
const std::string kCrel = "cc -c %1.c\r\nlib %2 +%1\r\n";
// A module of two lines that fills the bytes looked at for a NUL byte, and
// the module file it makes.
const std::string kFirst64KiB = "-pad.c\n" + std::string(65536, 'p') + "\n";
// The body of pad.c as modsplit writes it: the LF becomes CR LF and a 0x1A byte closes the file.
// Its length of 65536 alone puts whatever follows kFirst64KiB in a bundle beyond the first 64 KiB,
// so a NUL byte there is treated as content or as part of a name.
const std::string kFirst64KiBWritten = std::string(65536, 'p') + "\r\n\x1a";
// The counterpart of kCrel for modules that are not .c files: b.asm with my.lib gives "as b" and
// "lib my.lib +b".
const std::string kArel = "as %1\r\nlib %2 +%1\r\n";

// One run of the program: what lies in the directory before it, the command line, and everything
// that must be true after it. The cases use designated initializers, which C++ accepts only in the
// order of declaration, so moving a field breaks the cases that name it. A field left out keeps
// its default, which stands for a run that succeeds, prints nothing and writes nothing.
struct CliCase {
  // Put into the trace of each failed check, which is how a failure in a long table is found
  // again.
  const char* name;
  // The arguments after the program's name, in order. The bundle comes last, because modsplit
  // takes its last argument as the bundle.
  std::vector<std::string> args;
  // The map is ordered by name, so "sub/" comes before "sub/lib.bun" and the directory exists by
  // the time a file is written into it.
  Files given;       // before the run; a name ending in '/' is a directory
  // A relative target is resolved from the directory that holds the link, not from the run's
  // directory: "sub/up.c" with the target "../made.c" leads to made.c at the top.
  Files links = {};  // symbolic links made before the run, name to target
  int status = 0;
  std::string out = "";
  std::string err = "";
  // An entry with the name of a given file replaces the expected bytes of that file. A given file
  // without an entry here must come through the run unchanged.
  Files made = {};  // files the run creates or changes
};

// The result is command text for a shell, not just a path: several tests put "env NAME=value",
// "ulimit ... && exec" or a pipe in front of it. MODSPLIT_PATH is not defined here, so the build
// has to supply it as a macro.
std::string modsplit_command() { return testutil::program_command("MODSPLIT", MODSPLIT_PATH); }

// Fills in the directory when the texts are compared, because the tables are built before any
// scratch directory exists. `text` is a copy, so the case itself keeps the placeholder.
std::string in_directory(std::string text, const fs::path& dir) {
  // Replaces each occurrence, as a case may expect the warnings for both templates. The next
  // search starts at the beginning of the text just put in, so the loop ends only as long as a
  // directory's name does not contain kRunDirectory.
  for (std::size_t at = text.find(kRunDirectory); at != std::string::npos; at = text.find(kRunDirectory, at)) {
    // The command is passed along because the same directory may be spelt differently by a Windows
    // program than by this test.
    text.replace(at, kRunDirectory.size(), testutil::directory_as_named(dir, modsplit_command()));
  }
  return text;
}

// Builds the directory, runs the program once in it and compares the status, both output streams
// and the files. Each call has its own ScratchDir, so cases do not see each other's files and may
// stand in any order. The checks are EXPECT, not ASSERT: a wrong status still lets the message and
// the files be reported, which usually tell why.
void run_case(const CliCase& c) {
  SCOPED_TRACE(c.name);
  testutil::ScratchDir dir;
  // Starts as the given files and is then changed by `made`, so that a case need not repeat its
  // inputs. Directories and links get no entry.
  Files expected;
  for (const auto& [name, bytes] : c.given) {
    if (name.ends_with('/')) {
      // The trailing '/' is only the mark of a directory in the table; an entry's bytes are not
      // used for one.
      fs::create_directories(dir.path() / name);
    } else {
      dir.write(name, bytes);
      // Also expected after the run, which is how every case checks that its bundle and templates
      // were left alone.
      expected[name] = bytes;
    }
  }
  // After the loop over `given`, because a link such as sub/up.c needs its directory. The target
  // is not required to exist, and some cases rely on that.
  for (const auto& [name, target] : c.links) fs::create_symlink(target, dir.path() / name);
  // Must come after the given files have been entered, since it overwrites them where the run is
  // meant to change one: an old "$exec.bat" with the bytes "old" is expected to be empty once the
  // script has been opened.
  for (const auto& [name, bytes] : c.made) expected[name] = bytes;
  testutil::ProgramResult result = testutil::run_program(modsplit_command(), c.args, dir.path());
  EXPECT_EQ(result.status, c.status);
  // An exact comparison, so a case must list every warning, in the order in which the program
  // writes them.
  EXPECT_EQ(result.err, in_directory(c.err, dir.path()));
  EXPECT_EQ(result.out, c.out);
  // Compares whole maps of names and bytes: a file too many fails the case just as a missing or
  // changed one does.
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
    {.name = "no directive gives an empty script, and says that no module was named",
     .args = {"b.txt"},
     .given = {{"b.txt", "int x;\r\n-\r\n\r\n"}, {"crel.bat", kCrel}},
     .err = no_module("b.txt"),
     .made = {{"$exec.bat", ""}}},
    {.name = "header blocks alone name no module",
     .args = {"lib.bun"},
     .given = {{"lib.bun", "--\r\n#include <x.h>\r\n--  \r\n"}},
     .err = no_module("lib.bun"),
     .made = {{"$exec.bat", ""}}},
    {.name = "an empty bundle names no module",
     .args = {"b.txt"},
     .given = {{"b.txt", ""}},
     .err = no_module("b.txt"),
     .made = {{"$exec.bat", ""}}},
    {.name = "lines that look like directives are directives; a name no DOS file can have is said",
     .args = {"b.txt"},
     .given = {{"b.txt", "-m.c\nx = y\n-1,\n--i;\n-n.c\nz\n"}},
     .err = not_a_dos_name(3, "1,", "','") + no_template("crel.bat", 2) + no_template("arel.bat", 1),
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
    {.name = "input after the end mark is not read, and said so; CR bytes are dropped everywhere",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\r\nx\ry\r\n\x1a-b.c\r\n"},
               {"crel.bat",
                "cc %1\r\n\x1a"
                "echo never\r\n"}},
     .err = unread_after("b.txt", 3) + unread_after("crel.bat", 2),
     .made = {{"a.c", "xy\r\n\x1a"}, {"$exec.bat", "cc a\r\n"}}},
    {.name = "an end mark in the middle of a line is on that line; the capital template is named as read",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\r\nint a;\x1a/* lost */\r\n"}, {"CREL.BAT", "cc %1\x1a\x1aold"}},
     // A Windows program finds CREL.BAT by the first name it tries, crel.bat.
     .err = unread_after("b.txt", 2) +
            unread_after(testutil::is_windows_program(modsplit_command()) ? "crel.bat" : "CREL.BAT", 1),
     .made = {{"a.c", "int a;\r\n\x1a"}, {"$exec.bat", "cc a\r\n"}}},
    {.name = "an end mark as the last byte leaves nothing unread: no warning",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\r\nint a;\r\n\x1a"}, {"crel.bat", "cc %1\r\n\x1a"}},
     .made = {{"a.c", "int a;\r\n\x1a"}, {"$exec.bat", "cc a\r\n"}}},
    {.name = "end marks and line ends after the mark lose nothing: no warning",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\r\nint a;\r\n\x1a\x1a\x1a\x1a"}, {"crel.bat", "cc %1\r\n\x1a\r\n"}},
     .made = {{"a.c", "int a;\r\n\x1a"}, {"$exec.bat", "cc a\r\n"}}},
    {.name = "an argument before the bundle is ignored, and said so",
     .args = {"a.bun", "b.bun"},
     .given = {{"a.bun", "-a.c\n"}, {"b.bun", "-b.c\n"}, {"crel.bat", "cc %1\n"}},
     .err = "modsplit: warning: 'a.bun' ignored; the bundle is the last argument, 'b.bun'\r\n",
     .made = {{"b.c", "\x1a"}, {"$exec.bat", "cc b\r\n"}}},
    {.name = "each ignored argument is named; the word -o takes and -- are not",
     .args = {"-o", "x.lib", "zpipe.c", "--", "-r", "b.bun"},
     .given = {{"b.bun", "-b.c\n"}, {"crel.bat", "cc %1 %2\n"}},
     .err = "modsplit: warning: 'zpipe.c' ignored; the bundle is the last argument, 'b.bun'\r\n"
            "modsplit: warning: '-r' ignored; the bundle is the last argument, 'b.bun'\r\n",
     .made = {{"b.c", "\x1a"}, {"$exec.bat", "cc b x.lib\r\n"}}},
    {.name = "module names that DOS file names cannot be are said, and written all the same",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\nint a = 0\n-1;\n-x = a + b.c\n-t[1].c\n"}, {"crel.bat", "cc %1\n"}},
     .err = not_a_dos_name(3, "1;", "';'") + not_a_dos_name(4, "x = a + b.c", "' '") +
            not_a_dos_name(5, "t[1].c", "'['") + no_template("arel.bat", 1),
     .made = {{"a.c", "int a = 0\r\n\x1a"},
              {"1;", "\x1a"},
              {"x = a + b.c", "\x1a"},
              {"t[1].c", "\x1a"},
              {"$exec.bat", "cc a\r\ncc x = a + b\r\ncc t[1]\r\n"}}},
    {.name = "the 63 characters a library name may have",
     .args = {"-o", std::string(63, 'l'), "b.txt"},
     .given = {{"b.txt", "-a.c\n"}, {"crel.bat", "lib %2\n"}},
     .made = {{"a.c", "\x1a"}, {"$exec.bat", "lib " + std::string(63, 'l') + "\r\n"}}},
    {.name = "lines of any length stay whole",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\n" + std::string(1023, 'x') + "\n" + std::string(1023, 'y') + "-no.c\n"},
               {"crel.bat", "rem " + std::string(600, '=') + "%1\n"}},
     .made = {{"a.c", std::string(1023, 'x') + "\r\n" + std::string(1023, 'y') + "-no.c\r\n\x1a"},
              {"$exec.bat", "rem " + std::string(600, '=') + "a\r\n"}}},
    {.name = "NUL bytes in content after the first 64 KiB are kept",
     .args = {"b.txt"},
     .given = {{"b.txt", kFirst64KiB + std::string("-a.c\nx\0y\n", 9)}, {"crel.bat", ""}},
     .made = {{"pad.c", kFirst64KiBWritten}, {"a.c", std::string("x\0y\r\n\x1a", 6)}, {"$exec.bat", ""}}},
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

// The cases here end with status 0, those with warnings too; runs that must fail are in kFailures.
TEST(ModsplitCli, SplitsBundlesAndWritesTheScript) {
  for (const CliCase& c : kSplitting) run_case(c);
}

// On POSIX hosts only: a Windows program hands the name to the system as it
// is, and the system's own code page decides what a 0x5C there means.
TEST(ModsplitCli, KeepsTheSecondByteOfAShiftJisCharacterInTheName) {
  // GTEST_SKIP returns from the test body, so it has to stand before the first run_case that it is
  // meant to prevent.
  if (testutil::is_windows_program(modsplit_command())) {
    GTEST_SKIP() << "the Windows program makes the name by its Unicode characters, which tests/windows.sh finds";
  }
  // The bundle has the same character in both names. In the first, 0x5C belongs to the pair 95 5C,
  // so the file lies in the run's own directory. In the second, the backslash after "sub" stands
  // alone and separates, while the one after 0x95 does not. The script keeps the backslashes of
  // the bundle in both.
  run_case({.name = "a Shift_JIS character whose second byte is 0x5C stays in the name",
            .args = {"b.txt"},
            .given = {{"b.txt", "-\x95\x5c.c\nint a;\n-sub\\\x95\x5c.c\nint b;\n"},
                      {"sub/", ""},
                      {"crel.bat", "cc %1.c\n"}},
            .made = {{"\x95\x5c.c", "int a;\r\n\x1a"},
                     {"sub/\x95\x5c.c", "int b;\r\n\x1a"},
                     {"$exec.bat", "cc \x95\x5c.c\r\ncc sub\\\x95\x5c.c\r\n"}}});
  // A pair's second byte may look like a byte that DOS names cannot hold; in
  // UTF-8 the same byte stands alone and is one.
  run_case({.name = "a Shift_JIS pair is one character, whatever its second byte",
            .args = {"b.txt"},
            .given = {{"b.txt", "-\x83\x7c\x83\x5b.asm\n"}, {"arel.bat", "as %1\n"}},
            .made = {{"\x83\x7c\x83\x5b.asm", "\x1a"}, {"$exec.bat", "as \x83\x7c\x83\x5b\r\n"}}});
  // 0x7C is '|' when it stands alone, so the name that is one character in Shift_JIS now draws the
  // warning. The file is made under the same bytes either way; the charset changes only how they
  // are understood.
  run_case({.name = "in UTF-8 every byte stands alone",
            .args = {"--charset=utf-8", "b.txt"},
            .given = {{"b.txt", "-\x83\x7c.asm\n"}, {"arel.bat", "as %1\n"}},
            .err = not_a_dos_name(1, "\x83\x7c.asm", "'|'"),
            .made = {{"\x83\x7c.asm", "\x1a"}, {"$exec.bat", "as \x83\x7c\r\n"}}});
}

// --charset=auto. ā is C4 81 in UTF-8, and Shift_JIS reads 81 5C as a pair,
// so only UTF-8 makes "ā\x.c" a file in a directory. 表 is 95 5C in
// Shift_JIS. よ is A4 E8 in EUC-JP, and E8 5C is a Shift_JIS pair, so only
// single-byte makes "よ\x.c" a file in a directory.
const std::string kUtf8Name = "\xc4\x81\\x.c";
// 0x95 cannot begin a character in UTF-8, so this name alone rules UTF-8 out. The escape \x5c ends
// at the dot, which is no hex digit.
const std::string kSjisName = "\x95\x5c.c";
// In Shift_JIS 0xA4 is a character of one byte, so reading goes on at 0xE8, which takes the
// backslash as its second byte. Under that charset the whole string is a plain file name, which is
// what the test with a pipe expects of it.
const std::string kEucName = "\xa4\xe8\\x.c";

// A regular bundle decides by the whole of it.
TEST(ModsplitCli, AutoReadsTheNamesInTheCharsetOfTheWholeBundle) {
  // The directory C4 81 is given because modsplit makes none itself. Only if the backslash is read
  // as a separator can x.c appear inside it; under Shift_JIS a single file with the backslash in
  // its name would lie beside it.
  run_case({.name = "UTF-8",
            .args = {"--charset=auto", "b.txt"},
            .given = {{"b.txt", "-" + kUtf8Name + "\nint a;\n"}, {"\xc4\x81/", ""}, {"crel.bat", "cc %1\n"}},
            .made = {{"\xc4\x81/x.c", "int a;\r\n\x1a"}, {"$exec.bat", "cc \xc4\x81\\x\r\n"}}});
  // Without a byte beyond ASCII, the backslash is a separator whichever charset is taken. The case
  // also checks that --charset and -o work together, as %2 becomes my.lib.
  run_case({.name = "plain ASCII",
            .args = {"--charset=auto", "-o", "my.lib", "b.txt"},
            .given = {{"b.txt", "-sub\\a.c\nint a;\n"}, {"sub/", ""}, {"crel.bat", "cc %1 %2\n"}},
            .made = {{"sub/a.c", "int a;\r\n\x1a"}, {"$exec.bat", "cc sub\\a my.lib\r\n"}}});
  {
    // The variable says the same, for both programs of a build.
    testutil::ScratchDir dir;
    // Written out step by step, because run_case always starts the plain command and has no field
    // for the environment.
    dir.write("b.txt", "-" + kUtf8Name + "\n");
    // The module's directory has to exist before the run, or opening x.c would fail and end it
    // with status 1.
    fs::create_directory(dir.path() / "\xc4\x81");
    dir.write("crel.bat", "cc %1\n");
    // `env` sets the variable for this one run, so the environment of the test process, and with
    // it the later tests, stays as it was.
    testutil::ProgramResult result = testutil::run_program("env DOSTOOLS_CHARSET=auto " + modsplit_command(),
                                                           {"b.txt"}, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // A module without a body consists of the end mark alone. That the file is found under this
    // path shows that the name was read as UTF-8.
    EXPECT_EQ(dir.read("\xc4\x81/x.c"), "\x1a");
  }
  // In the middle on purpose: the UTF-8, ASCII and variable cases above also run against a Windows
  // program, and only those below are left out. A new case belongs above or below this line
  // accordingly.
  if (testutil::is_windows_program(modsplit_command())) {
    GTEST_SKIP() << "the Windows program makes Shift_JIS and single-byte names by their Unicode characters, "
                    "which tests/windows.sh finds";
  }
  // Here the whole bundle is no valid UTF-8, so auto must settle on Shift_JIS and keep 95 5C
  // together as one character of the name.
  run_case({.name = "Shift_JIS",
            .args = {"--charset=auto", "b.txt"},
            .given = {{"b.txt", "-" + kSjisName + "\nint a;\n"}, {"crel.bat", "cc %1\n"}},
            .made = {{"\x95\x5c.c", "int a;\r\n\x1a"}, {"$exec.bat", "cc \x95\x5c\r\n"}}});
  // A4 E8 is no UTF-8 either, since 0xA4 cannot begin a character there. The bytes are also
  // possible Shift_JIS, so the file inside the directory A4 E8 shows that EUC-JP was preferred.
  run_case({.name = "EUC-JP, single-byte",
            .args = {"--charset=auto", "b.txt"},
            .given = {{"b.txt", "-" + kEucName + "\n"}, {"\xa4\xe8/", ""}, {"crel.bat", "cc %1\n"}},
            .made = {{"\xa4\xe8/x.c", "\x1a"}, {"$exec.bat", "cc \xa4\xe8\\x\r\n"}}});
  run_case({.name = "UTF-8 names, but a Shift_JIS line far on: Shift_JIS",
            .args = {"--charset=auto", "b.txt"},
            .given = {{"b.txt", "-" + kUtf8Name + "\n" + std::string(200000, 'x') + "\n\x95\x5c\n"},
                      {"\xc4\x81/", ""},
                      {"crel.bat", "cc %1\n"}},
            .made = {{kUtf8Name, std::string(200000, 'x') + "\r\n\x95\x5c\r\n\x1a"},
                     {"$exec.bat", "cc \xc4\x81\\x\r\n"}}});
}

// Runs modsplit in `dir` on `bundle` handed through a pipe: /dev/stdin, or
// the FIFO b.fifo in `dir` when `fifo`.
testutil::ProgramResult run_through_pipe(const testutil::ScratchDir& dir, const std::string& bundle,
                                         std::vector<std::string> args, bool fifo) {
  // A directory of its own, so that the bundle's file does not turn up among the files of `dir`
  // that the caller compares. It lives until this function returns, after the run has ended.
  testutil::ScratchDir source;
  source.write("bundle", bundle);
  // The path is quoted because it becomes part of a shell command.
  const std::string cat = "cat " + testutil::shell_quote((source.path() / "bundle").string());
  if (!fifo) {
    // Added last, since modsplit takes the last argument as the bundle. `args` is a copy, so the
    // caller's list does not grow.
    args.push_back("/dev/stdin");
    return testutil::run_program(cat + " | " + modsplit_command(), args, dir.path(), {}, "/dev/stdin");
  }
  // Must exist before the shell command runs: the redirection "> b.fifo" would otherwise create a
  // regular file, which can be read again from its start, and the test would no longer be about a
  // pipe.
  EXPECT_EQ(mkfifo((dir.path() / "b.fifo").c_str(), 0600), 0);
  args.push_back("b.fifo");
  // `cat` runs in the background because opening a FIFO for writing waits until something opens it
  // for reading. In the foreground the shell would wait there and never start modsplit.
  return testutil::run_program("{ " + cat + " > b.fifo & }; " + modsplit_command(), args, dir.path());
}

// A bundle that can be read only once decides at its first character beyond
// ASCII, and warns at the end when the rest says otherwise.
TEST(ModsplitCli, AutoOnAPipeDecidesAtTheFirstCharacterBeyondAscii) {
  if (testutil::is_windows_program(modsplit_command())) GTEST_SKIP() << "FIFOs and /dev/stdin are POSIX";
  const std::string kTookUtf8 =
      ": --charset=auto took UTF-8 at line 3, but the bundle is no well-formed UTF-8 after it; its module names "
      "were read as UTF-8 (for Shift_JIS use --charset=shift_jis)\r\n";
  const std::string kTookSjisForEuc =
      ": --charset=auto took Shift_JIS at line 1, but the whole bundle reads as EUC-JP; its module names were "
      "read as Shift_JIS (for EUC-JP use --charset=single-byte)\r\n";
  // Not a CliCase, because these runs go through run_through_pipe and the same case serves two
  // names of the bundle. The entries are initialized by position, so the fields must keep their
  // order.
  const struct {
    const char* name;
    std::string bundle;
    std::vector<std::string> directories;
    Files made;
    std::string warning;  // after "modsplit: warning: BUNDLE"
  } cases[] = {
      {"UTF-8",
       "-a.c\nint a;\n-" + kUtf8Name + "\n",
       {"\xc4\x81"},
       {{"a.c", "int a;\r\n\x1a"}, {"\xc4\x81/x.c", "\x1a"}, {"$exec.bat", "cc a\r\ncc \xc4\x81\\x\r\n"}},
       ""},
      {"Shift_JIS", "-" + kSjisName + "\n", {}, {{"\x95\x5c.c", "\x1a"}, {"$exec.bat", "cc \x95\x5c\r\n"}}, ""},
      {"plain ASCII", "-sub\\a.c\n", {"sub"}, {{"sub/a.c", "\x1a"}, {"$exec.bat", "cc sub\\a\r\n"}}, ""},
      {"EUC-JP: Shift_JIS, said at the end",
       "-" + kEucName + "\n",
       {},
       {{kEucName, "\x1a"}, {"$exec.bat", "cc \xa4\xe8\\x\r\n"}},
       kTookSjisForEuc},
      {"Shift_JIS after UTF-8: the names were read as UTF-8, said at the end",
       "-a.c\nint a;\n-" + kUtf8Name + "\n\x95\x5c\n",
       {"\xc4\x81"},
       {{"a.c", "int a;\r\n\x1a"},
        {"\xc4\x81/x.c", "\x95\x5c\r\n\x1a"},
        {"$exec.bat", "cc a\r\ncc \xc4\x81\\x\r\n"}},
       kTookUtf8},
  };
  // Each bundle goes through both kinds of pipe, with the same files and the same warning expected
  // apart from the bundle's name.
  for (bool fifo : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fifo ? ", a FIFO" : ", /dev/stdin"));
      testutil::ScratchDir dir;
      // Only the directories that the expected reading of the names needs. The EUC-JP case has
      // none: its name is taken as Shift_JIS, so the backslash in it separates nothing.
      for (const std::string& d : c.directories) fs::create_directory(dir.path() / d);
      dir.write("crel.bat", "cc %1\n");
      testutil::ProgramResult result = run_through_pipe(dir, c.bundle, {"--charset=auto"}, fifo);
      // A charset that turns out wrong at the end is a warning, not a failure: by then the modules
      // have been written under the names as they were read.
      EXPECT_EQ(result.status, 0);
      // The warning must be the whole of standard error. An empty `warning` stands for no output
      // at all, not for a warning without a text.
      EXPECT_EQ(result.err, c.warning.empty()
                                ? ""
                                : "modsplit: warning: " + std::string(fifo ? "b.fifo" : "/dev/stdin") + c.warning);
      // A copy, because the cases are constant; crel.bat is added here since every run has it and
      // the table leaves it out.
      Files made = c.made;
      made["crel.bat"] = "cc %1\n";
      EXPECT_EQ(dir.files(), made);
    }
  }
}

// The end mark as the last byte of the first block read: the file's length
// tells that more comes after it.
TEST(ModsplitCli, FindsBytesAfterAnEndMarkThatEndsABlock) {
  // Five bytes, which the length of `body` takes into account.
  const std::string head = "-a.c\n";
  // 65535 - 5 - 1 is 65529. Head, body and the LF after it fill 5 + 65529 + 1 = 65535 bytes,
  // offsets 0 to 65534, so the mark stands at offset 65535 and completes a block of 65536 bytes. A
  // change to `head` keeps this true, but another byte in front of the mark in the bundle below
  // does not.
  const std::string body(65535 - head.size() - 1, 'x');  // the mark is byte 65535, the block's last
  // With no tail the mark is the file's last byte and nothing is said. With "-b.c\n" there are
  // unread bytes, so the warning is due.
  for (const std::string& tail : {std::string(), std::string("-b.c\n")}) {
    SCOPED_TRACE(tail);
    run_case({.name = "a mark at the end of a block",
              .args = {"b.txt"},
              .given = {{"b.txt", head + body + "\n\x1a" + tail}, {"crel.bat", "cc %1\n"}},
              .err = tail.empty() ? "" : unread_after("b.txt", 3),
              .made = {{"a.c", body + "\r\n\x1a"}, {"$exec.bat", "cc a\r\n"}}});
  }
}

// Every case ends with status 1, and `made` tells how far the run came. Without it nothing may
// change: the mistake is found before the script is opened, and an old "$exec.bat" keeps its
// bytes. An entry {"$exec.bat", ""} means that the script had been opened and emptied, but no
// commands were in it yet. That holds even where a.c was finished and crel.bat is present, because
// the commands follow only after the whole bundle has been split. Modules finished before the
// failure stay.
const CliCase kFailures[] = {
    {.name = "no argument shows the usage text and leaves an old script alone",
     .args = {},
     .given = {{"$exec.bat", "old"}},
     .status = 1,
     .err = kUsage},
    {.name = "an unknown option is named before the usage text",
     .args = {"-x", "b.txt"},
     .given = {{"b.txt", "-a.c\n"}},
     .status = 1,
     .err = "modsplit: unknown option '-x'\r\n" + kUsage},
    {.name = "a long option misspelt",
     .args = {"--chrset=utf-8", "x.bun"},
     .given = {{"x.bun", "-a.c\n"}},
     .status = 1,
     .err = "modsplit: unknown option '--chrset=utf-8'\r\n" + kUsage},
    {.name = "--charset= is spelt in lower case",
     .args = {"--CHARSET=utf-8", "x.bun"},
     .given = {{"x.bun", "-a.c\n"}},
     .status = 1,
     .err = "modsplit: unknown option '--CHARSET=utf-8'\r\n" + kUsage},
    {.name = "only the first mistake is named",
     .args = {"-r", "/x", "--charset=latin9", "b.txt"},
     .given = {{"b.txt", "-a.c\n"}},
     .status = 1,
     .err = "modsplit: unknown option '/x'\r\n" + kUsage},
    {.name = "a library name longer than 63 characters is named before the usage text",
     .args = {"-o", std::string(64, 'l'), "b.txt"},
     .given = {{"b.txt", "-a.c\n"}},
     .status = 1,
     .err = "modsplit: library name '" + std::string(64, 'l') + "' is longer than 63 characters\r\n" + kUsage},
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
    {.name = "a blank module name ends the run, with its line; finished modules stay",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\nint a;\n-\t\nlost\n"}, {"crel.bat", kCrel}, {"$exec.bat", "old"}},
     .status = 1,
     .err = "Can't open output file.\r\nmodsplit: b.txt: line 3: the module name is blank\r\n",
     .made = {{"a.c", "int a;\r\n\x1a"}, {"$exec.bat", ""}}},
    {.name = "blanks after a header directive are no blank module name",
     .args = {"sub\\lib.bun"},
     .given = {{"sub/", ""}, {"sub/lib.bun", "--   \n-a.c\n-  \n"}},
     .status = 1,
     .err = "Can't open output file.\r\nmodsplit: sub\\lib.bun: line 3: the module name is blank\r\n",
     .made = {{"a.c", "\r\n\x1a"}, {"$exec.bat", ""}}},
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
    {.name = "a module name holding NUL, after the first 64 KiB",
     .args = {"b.txt"},
     .given = {{"b.txt", kFirst64KiB + std::string("-a\0b.c\n", 7)}},
     .status = 1,
     .err = "Can't open output file.\r\nmodsplit: b.txt: line 3: the module name holds a NUL byte\r\n",
     .made = {{"pad.c", kFirst64KiBWritten}, {"$exec.bat", ""}}},
    {.name = "a NUL byte in the first 64 KiB: not a bundle, and the old script stays",
     .args = {"-o", "jlib.a"},
     .given = {{"jlib.a", std::string("!<arch>\nm.o/\0\0\0\n", 17)}, {"$exec.bat", "old\r\n"}},
     .status = 1,
     .err = "modsplit: jlib.a: not a bundle: it holds a NUL byte (line 2)\r\n"},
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
    {.name = "an unknown charset is named before the usage text",
     .args = {"--charset=latin9", "b.txt"},
     .given = {{"b.txt", "-a.c\n"}, {"$exec.bat", "old"}},
     .status = 1,
     .err = "modsplit: unknown charset 'latin9'\r\n" + kUsage},
};

// Help and version as the only argument go to standard output, with the
// host's line ends; with anything else on the command line they are options
// like any other.
TEST(ModsplitCli, ShowsHelpAndVersionOnStandardOutput) {
  // The expected text goes through requested_text because --help uses the host's line ends, unlike
  // kUsage, which has CR LF everywhere.
  const std::string help = testutil::requested_text(modsplit_command(), kUsageText);
  // DOSTOOLS_VERSION stands between two string literals that the compiler joins, so the build must
  // define it as a string literal, quotes included.
  const std::string version = testutil::requested_text(
      modsplit_command(), "modsplit (dostools) " DOSTOOLS_VERSION "\n" + std::string(testutil::kVersionNotice));
  // A local table, since `help` and `version` are worked out inside this test. The last two cases
  // add a bundle to the same options: the text must then not appear, the status is 1, and the
  // option is reported as unknown.
  const CliCase cases[] = {
      {.name = "--help", .args = {"--help"}, .given = {{"$exec.bat", "old"}}, .out = help},
      {.name = "-h", .args = {"-h"}, .given = {}, .out = help},
      {.name = "-?", .args = {"-?"}, .given = {}, .out = help},
      {.name = "/?", .args = {"/?"}, .given = {}, .out = help},
      {.name = "--version", .args = {"--version"}, .given = {}, .out = version},
      {.name = "-h before a bundle is an unknown option",
       .args = {"-h", "b.txt"},
       .given = {{"b.txt", "-a.c\n"}},
       .status = 1,
       .err = "modsplit: unknown option '-h'\r\n" + kUsage},
      {.name = "--version before a bundle is an unknown option",
       .args = {"--version", "b.txt"},
       .given = {{"b.txt", "-a.c\n"}},
       .status = 1,
       .err = "modsplit: unknown option '--version'\r\n" + kUsage},
  };
  for (const CliCase& c : cases) run_case(c);
}

// Where an expected reason such as "Is a directory" appears, it is the system's own text for the
// error, put after the file's name.
TEST(ModsplitCli, ReportsEveryFailureWithItsMessage) {
  for (const CliCase& c : kFailures) run_case(c);
}

// DOSTOOLS_CHARSET counts only when no option is given; a name it does not
// know is named, with where it came from, before the usage text.
TEST(ModsplitCli, ReadsTheCharsetVariableWhenNoOptionIsGiven) {
  // Both runs below share this directory, so the first must leave no module behind for the second
  // to be a proof of anything.
  testutil::ScratchDir dir;
  dir.write("b.txt", "-a.asm\n");
  dir.write("arel.bat", "as %1\n");
  // The same bad value is used for both runs; only the option on the command line differs.
  const std::string bogus = "env DOSTOOLS_CHARSET=bogus " + modsplit_command();
  testutil::ProgramResult result = testutil::run_program(bogus, {"b.txt"}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "modsplit: unknown charset 'bogus' (from DOSTOOLS_CHARSET)\r\n" + kUsage);
  // The mistake stops the run before any module is written, not merely before the script.
  EXPECT_FALSE(fs::exists(dir.path() / "a.asm"));
  // The option wins outright: the bad value in the variable is not even mentioned, as the empty
  // standard error below shows.
  result = testutil::run_program(bogus, {"--charset=utf-8", "b.txt"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(dir.read("$exec.bat"), "as a\r\n");
}

// Writes to a full device: the failure is reported, not taken for success.
TEST(ModsplitCli, ReportsOutputThatCannotBeWritten) {
  // Checked on the machine that runs the test. Opening this device works and each write to it
  // fails for lack of space, which imitates a full disk without filling one.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  if (testutil::is_windows_program(modsplit_command())) GTEST_SKIP() << "/dev/full is a POSIX device";
  {
    testutil::ScratchDir dir;
    // The device stands between two ordinary modules, so the test sees both sides of the failure:
    // a.c was finished before it and keeps its bytes, and c.c after it is never begun.
    dir.write("b.txt", "-a.c\nint a;\n-/dev/full\nx\n-c.c\n");
    testutil::ProgramResult result = testutil::run_program(modsplit_command(), {"b.txt"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Can't write output file.\r\nmodsplit: /dev/full: No space left on device\r\n");
    EXPECT_EQ(dir.read("a.c"), "int a;\r\n\x1a");
    EXPECT_FALSE(fs::exists(dir.path() / "c.c"));
    // A module that fails is otherwise removed, as the tests with a size limit show, so a device
    // named as a module needs this exception.
    EXPECT_TRUE(fs::exists("/dev/full")) << "a device is never removed";
  }
  {
    testutil::ScratchDir dir;
    dir.write("b.txt", "-a.c\nint a;\n");
    dir.write("crel.bat", "cc %1\n");
    // The script is opened through the link, so splitting succeeds and only the script's own text
    // cannot be written. The message names "$exec.bat", not the link's target.
    fs::create_symlink("/dev/full", dir.path() / "$exec.bat");
    testutil::ProgramResult result = testutil::run_program(modsplit_command(), {"b.txt"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Can't write output file.\r\nmodsplit: $exec.bat: No space left on device\r\n");
    // The module was complete before the script failed and is not taken back.
    EXPECT_EQ(dir.read("a.c"), "int a;\r\n\x1a");
  }
}

// Past the file-size limit, a module fails as on a full disk: with its name
// and the reason, undone, and the run ends there, instead of ending by the
// limit's signal with the module half-written.
TEST(ModsplitCli, AFileSizeLimitFailsTheModuleItHits) {
  if (testutil::is_windows_program(modsplit_command())) GTEST_SKIP() << "POSIX limits";
  testutil::ScratchDir dir;
  // The body grows to at least 3 MiB. `ulimit -f` counts in blocks of 512 or 1024 bytes depending
  // on the shell, so 1024 blocks are 512 KiB or 1 MiB, and the module passes the limit in both.
  std::string big = "-b.c\n";
  while (big.size() < (std::size_t{3} << 20)) big += "int b;\n";
  // Written by the test process, which has no such limit, so the bundle itself may be larger than
  // the limit allows.
  dir.write("bundle.txt", "-a.c\nint a;\n" + big + "-c.c\nint c;\n");
  // The limit is set in the shell that runs the command and ends with it. `exec` puts modsplit in
  // the shell's place, so the status is that of the program itself.
  testutil::ProgramResult result = testutil::run_program("ulimit -f 1024 && exec " + modsplit_command(),
                                                         {"bundle.txt"}, dir.path());
  EXPECT_EQ(result.status, 1);
  // By default the system ends a process that writes past this limit with a signal. Status 1 and
  // this message can be seen only if the program outlives that and gets the error from the write.
  EXPECT_EQ(result.err, "Can't write output file.\r\nmodsplit: b.c: File too large\r\n");
  EXPECT_EQ(dir.read("a.c"), "int a;\r\n\x1a");
  // No part of b.c may remain: a file cut off at the limit could pass for a finished module.
  EXPECT_FALSE(fs::exists(dir.path() / "b.c"));
  EXPECT_FALSE(fs::exists(dir.path() / "c.c"));
}

// A module named again by another spelling ("./a.c" after "a.c") is the
// same file: the warning says so, and when writing it fails, the run removes
// the file that it made, as for the same spelling.
TEST(ModsplitCli, AModuleNamedAgainByAnotherSpellingIsTheSameFile) {
  if (testutil::is_windows_program(modsplit_command())) GTEST_SKIP() << "POSIX limits";
  testutil::ScratchDir dir;
  // "-./a.c" is a directive whose name is ./a.c, so the bundle has two names for one file. They
  // can be matched only by the file they lead to, not by comparing the text.
  dir.write("bundle.txt", "-a.c\nfirst\n-./a.c\nsecond\n");
  testutil::ProgramResult result = testutil::run_program(modsplit_command(), {"bundle.txt"}, dir.path());
  EXPECT_EQ(result.status, 0);
  // Only the start is compared, because the directory has no crel.bat and the warning about that
  // follows.
  EXPECT_TRUE(
      result.err.starts_with("modsplit: warning: module ./a.c appears again (line 3); the later one is "
                             "kept\r\n"))
      << result.err;
  EXPECT_EQ(dir.read("a.c"), "second\r\n\x1a");

  // The second module is now too large for the limit, while the first, with the body "first",
  // fits.
  std::string big = "-./a.c\n";
  while (big.size() < (std::size_t{3} << 20)) big += "int b;\n";
  dir.write("bundle.txt", "-a.c\nfirst\n" + big);
  // The first run left a.c behind. With it still there, the file would be older than the second
  // run, and its removal at the end would no longer show that the run cleans up what it made
  // itself.
  fs::remove(dir.path() / "a.c");
  result = testutil::run_program("ulimit -f 1024 && exec " + modsplit_command(), {"bundle.txt"}, dir.path());
  EXPECT_EQ(result.status, 1);
  // Only the end is compared, because the warning that the module appears again comes first.
  EXPECT_TRUE(result.err.ends_with("Can't write output file.\r\nmodsplit: ./a.c: File too large\r\n"))
      << result.err;
  // The name that failed is ./a.c, yet the file was made under the name a.c in the same run.
  // Removing it shows that the program remembers files across spellings.
  EXPECT_FALSE(fs::exists(dir.path() / "a.c")) << "made by the run, so removed";
}

// A module name that is a symbolic link to nothing is written through, as
// one to a file is: the file it names is made. When writing it fails, that
// file is removed, and the link stays.
TEST(ModsplitCli, AModuleNameThatIsALinkToNothingMakesTheFileItNames) {
  if (testutil::is_windows_program(modsplit_command())) GTEST_SKIP() << "POSIX links and limits";
  run_case(
      {.name = "a link to nothing",
       .args = {"b.txt"},
       .given = {{"b.txt", "-lnk.c\nint a;\n-sub\\up.c\n"}, {"sub/", ""}, {"crel.bat", "cc %1\n"}},
       .links = {{"lnk.c", "in.txt"}, {"sub/up.c", "../made.c"}},
       .made = {{"in.txt", "int a;\r\n\x1a"}, {"made.c", "\x1a"}, {"$exec.bat", "cc lnk\r\ncc sub\\up\r\n"}}});

  // The failing half needs a command with a limit in front, which run_case does not offer, so it
  // is done by hand.
  testutil::ScratchDir dir;
  std::string big = "-lnk.c\n";
  while (big.size() < (std::size_t{3} << 20)) big += "int b;\n";
  dir.write("b.txt", big);
  fs::create_symlink("in.txt", dir.path() / "lnk.c");
  testutil::ProgramResult result = testutil::run_program("ulimit -f 1024 && exec " + modsplit_command(), {"b.txt"},
                                                         dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Can't write output file.\r\nmodsplit: lnk.c: File too large\r\n");
  // The clean-up has to follow the link to find the file that was really made. Removing lnk.c
  // instead would leave a cut-off in.txt behind and lose a link that was there before the run.
  EXPECT_FALSE(fs::exists(dir.path() / "in.txt")) << "made by the run, so removed";
  EXPECT_TRUE(fs::is_symlink(dir.path() / "lnk.c")) << "the link stays";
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
  // crel.bat is a link to itself, so opening it fails with something other than "not found". That
  // ends the run with status 1, whereas a link to a file that does not exist counts as a missing
  // template and costs only a warning or nothing. The modules are finished by then and stay, and
  // the script stays empty although arel.bat could be read.
  run_case(kLoopedTemplate);
  // Reading this file from its start fails with an I/O error.
  if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc here";
  {
    testutil::ScratchDir dir;
    // "self" is the modsplit process. Its memory file opens without trouble, but nothing is mapped
    // at address 0, so the first read fails. The message is therefore about reading, not about
    // opening.
    testutil::ProgramResult result = testutil::run_program(modsplit_command(), {"/proc/self/mem"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Can't read input file.\r\nmodsplit: /proc/self/mem: Input/output error\r\n");
    // The script is opened before the bundle's first block is read, so an empty one is left
    // behind.
    EXPECT_EQ(dir.read("$exec.bat"), "");
  }
  {
    testutil::ScratchDir dir;
    dir.write("b.txt", "-a.c\nint a;\n");
    // The same failing file in the role of a template. The bundle is split first, so the error
    // comes only when the commands for a.c are due, and it names crel.bat and not the link's
    // target.
    fs::create_symlink("/proc/self/mem", dir.path() / "crel.bat");
    testutil::ProgramResult result = testutil::run_program(modsplit_command(), {"b.txt"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Can't read input file.\r\nmodsplit: crel.bat: Input/output error\r\n");
    EXPECT_EQ(dir.read("$exec.bat"), "");
  }
}

}  // namespace
