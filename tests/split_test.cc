// SPDX-License-Identifier: MIT
#include "split.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fake_file_system.h"

namespace {

using Files = std::map<std::string, std::string>;

// ---- Whole runs in memory ----

const std::string kCrel = "cc -c %1.c\r\nlib %2 +%1\r\n";
// Template for modules whose name does not lead to crel.bat, such as .asm names and names with no
// extension. A template sees %1 with the extension cut off, so kCrel has to write ".c" back after
// %1 while this one uses the bare stem: "c.asm" gives "as c\r\n". kCrel also uses %2, the library,
// which is newlib.lib unless -o names another.
const std::string kArel = "as %1\r\n";

// What one run gives back, in two forms: the result as the program's own type, for tests that look
// at the failure code, and the text rendered from it, for tests that compare messages. Both stay
// at their defaults when the arguments do not parse.
struct Outcome {
  modsplit::RunOutcome result;
  std::string err;  // what the program writes to standard error
};

// Takes arguments through the real parser, splits inside the fake file system and renders the
// messages. variable is passed to the parser as the charset setting from outside the command line,
// with null for none. text_check sets how many leading bytes are searched for a NUL, so that a
// test can put that border within a bundle of a few bytes.
Outcome run(testfs::FakeFileSystem& files, const std::vector<std::string_view>& args,
            const char* variable = nullptr, std::size_t text_check = modsplit::kTextCheckSize) {
  std::optional<modsplit::Options> options = modsplit::parse_command_line(args, variable).options;
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot stand
  // in a function that returns an Outcome. The test for empty options below then keeps the
  // dereference from happening; the caller gets a default Outcome, and the failure is already
  // recorded.
  EXPECT_TRUE(options);
  Outcome r;
  if (!options) return r;
  r.result = modsplit::run_split(*options, files, text_check);
  r.err = modsplit::describe(r.result);
  // Checked here and not in the single tests, so that failing runs are held to it as well as
  // successful ones: a run that stops at a write, read or close error must still close the bundle,
  // the templates, the script and the module it was working on.
  EXPECT_EQ(files.open_count(), 0u) << "every file the run opened is closed";
  return r;
}

// One run and the exact state it must leave. The tables fill it with designated initializers,
// which C++ accepts only in the order of declaration, so err stands between directories and made.
// The default values let a case leave out what it does not use.
struct SplitCase {
  const char* name;
  std::vector<std::string_view> args;
  // The regular files before the run. Those that made does not name must come out byte for byte as
  // they went in, the bundle and the templates included.
  Files given;
  std::vector<std::string> directories = {};
  // Compared as a whole, so a case that leaves it out also asserts that the run gives no warning.
  // That is why cases supply a template for the modules they name even when the commands are not
  // the point.
  std::string err = "";
  Files made = {};  // files the run creates or changes
};

// Compares the complete set of files and not only the ones of interest, so a stray extra file or a
// changed input fails a case too. With b.txt and crel.bat given and a.c and $exec.bat made,
// exactly those four must exist afterwards.
void check(const SplitCase& c) {
  SCOPED_TRACE(c.name);
  testfs::FakeFileSystem files;
  for (const std::string& d : c.directories) files.add_directory(d);
  Files expected = c.given;
  for (const auto& [path, bytes] : c.given) files.add_file(path, bytes);
  // Assignment through the index both adds and replaces, so made can name a new module as well as
  // a file that given already holds, such as an old $exec.bat.
  for (const auto& [path, bytes] : c.made) expected[path] = bytes;
  Outcome r = run(files, c.args);
  EXPECT_EQ(r.err, c.err);
  // files() lists regular files only. The directories added above are therefore not in the
  // expected map, and a case may have one named like a template, as "arel.bat" in kWarnings,
  // without listing it.
  EXPECT_EQ(files.files(), expected);
}

// Expected bytes follow a few rules: text lines end in CR LF even when the bundle has bare LF, a
// module file closes with 0x1A, and the script has no such mark. Paths in made use '/', while the
// script keeps the separators the bundle wrote. In the one-pass case %1 is "a%2b" and %2 is "L%1",
// so "%%1" gives "%a%2b" and the unknown "%3" stays; a second scan would fill in the "%2" that
// came with the name.
const SplitCase kNames[] = {
    {.name = "a byte order mark at the start of the bundle is no part of the first line",
     .args = {"b.txt"},
     .given = {{"b.txt", "\xef\xbb\xbf-a.c\r\nint a;\r\n\xef\xbb\xbf-b.c\r\n"}, {"crel.bat", kCrel}},
     .made = {{"a.c", "int a;\r\n\xef\xbb\xbf-b.c\r\n\x1a"}, {"$exec.bat", "cc -c a.c\r\nlib newlib.lib +a\r\n"}}},
    {.name = "a byte order mark before a header block",
     .args = {"b.txt"},
     .given = {{"b.txt", "\xef\xbb\xbf--\nH\n-a.c\n"}, {"crel.bat", ""}},
     .made = {{"a.c", "\r\nH\r\n\x1a"}, {"$exec.bat", ""}}},
    {.name = "a byte order mark at the start of a template; an incomplete one is text",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\n-b.asm\n"},
               {"crel.bat",
                "\xef\xbb\xbf"
                "cc %1\n"},
               {"arel.bat",
                "\xef\xbb"
                "as %1\n"}},
     .made = {{"a.c", "\x1a"},
              {"b.asm", "\x1a"},
              {"$exec.bat",
               "cc a\r\n\xef\xbb"
               "as b\r\n"}}},
    {.name = "trailing blanks of a name are dropped",
     .args = {"b.txt"},
     .given = {{"b.txt", "-one.c  \t\r\nint one;\r\n- two \r\n"}, {"crel.bat", kCrel}, {"arel.bat", kArel}},
     .made = {{"one.c", "int one;\r\n\x1a"},
              {"two", "\x1a"},
              {"$exec.bat", "cc -c one.c\r\nlib newlib.lib +one\r\nas two\r\n"}}},
    {.name = "the last component chooses the template; %1 keeps the directories",
     .args = {"b.txt"},
     .given = {{"b.txt", "-..\\up.c\n-sub.d\\io.asm\n-sub.d\\noext\n-sub.d/x.C\n"},
               {"crel.bat", "c [%1]\n"},
               {"arel.bat", "a [%1]\n"}},
     .directories = {"sub.d"},
     .made = {{"../up.c", "\x1a"},
              {"sub.d/io.asm", "\x1a"},
              {"sub.d/noext", "\x1a"},
              {"sub.d/x.C", "\x1a"},
              {"$exec.bat", "c [..\\up]\r\na [sub.d\\io]\r\na [sub.d\\noext]\r\nc [sub.d/x]\r\n"}}},
    {.name = "%1 and %2 are filled in one pass: what is put in is not scanned again",
     .args = {"-o", "L%1", "b.txt"},
     .given = {{"b.txt", "-a%2b.c\n"}, {"crel.bat", "cc -c %1.c %2 %%1 %3\n"}},
     .made = {{"a%2b.c", "\x1a"}, {"$exec.bat", "cc -c a%2b.c L%1 %a%2b %3\r\n"}}},
    {.name = "Shift_JIS: a lead byte takes a valid second byte, also 0x5C",
     .args = {"b.txt"},
     .given = {{"b.txt", "-\x95\x5c.c\n-\x95\x7f\\x.c\n-d\\\x81\n"},
               {"crel.bat", "cc [%1]\n"},
               {"arel.bat", "as [%1]\n"}},
     .directories = {"\x95\x7f", "d"},
     .made = {{"\x95\x5c.c", "\x1a"},
              {"\x95\x7f/x.c", "\x1a"},  // 0x7F is no second byte: the backslash separates
              {"d/\x81", "\x1a"},        // a lead byte at the end stands alone
              {"$exec.bat", "cc [\x95\x5c]\r\ncc [\x95\x7f\\x]\r\nas [d\\\x81]\r\n"}}},
    {.name = "UTF-8: every 0x5C separates, after any byte",
     .args = {"--charset=utf-8", "b.txt"},
     .given = {{"b.txt", "-\xc4\x81\\x.c\n-\x95\\.c\n"}, {"crel.bat", "cc [%1]\n"}, {"arel.bat", "as [%1]\n"}},
     .directories = {"\xc4\x81", "\x95"},
     .made = {{"\xc4\x81/x.c", "\x1a"},
              {"\x95/.c", "\x1a"},
              {"$exec.bat", "cc [\xc4\x81\\x]\r\ncc [\x95\\]\r\n"}}},
    {.name = "single-byte: likewise",
     .args = {"--charset=single-byte", "b.txt"},
     .given = {{"b.txt", "-\x95\\x.c\n"}, {"crel.bat", "cc [%1]\n"}},
     .directories = {"\x95"},
     .made = {{"\x95/x.c", "\x1a"}, {"$exec.bat", "cc [\x95\\x]\r\n"}}},
};

// The sizes matter here. Each of a.c, b.c and c.c becomes 9 bytes: 6 of text, CR LF and 0x1A. The
// old a.c has 5000 bytes, b.c has 1, and c.c already holds the very same 9, while d.c goes from
// one byte to a different one. A tail left over from a longer old file would show in the
// comparison.
const SplitCase kOverwriting[] = {
    {.name = "files of an earlier run, longer, shorter and as long, hold exactly the new module",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\nint a;\n-b.c\nint b;\n-c.c\nint c;\n-d.c\n"},
               {"a.c", std::string(5000, 'a')},
               {"b.c", "b"},
               {"c.c", "int c;\r\n\x1a"},
               {"d.c", "d"},
               {"$exec.bat", "an old script, longer than the new one\r\n"},
               {"crel.bat", "cc %1\n"}},
     .made = {{"a.c", "int a;\r\n\x1a"},
              {"b.c", "int b;\r\n\x1a"},
              {"c.c", "int c;\r\n\x1a"},
              {"d.c", "\x1a"},
              {"$exec.bat", "cc a\r\ncc b\r\ncc c\r\ncc d\r\n"}}},
};

TEST(RunSplit, OverwritesFilesOfAnEarlierRunExactly) {
  for (const SplitCase& c : kOverwriting) check(c);
}

TEST(RunSplit, ReadsNamesAsTheUserMeantThem) {
  for (const SplitCase& c : kNames) check(c);
}

TEST(RunSplit, TheVariableChoosesTheCharsetWhenNoOptionDoes) {
  testfs::FakeFileSystem files;
  files.add_file("b.txt", "-\x95\\x.c\n");
  files.add_directory("\x95");
  // An empty template is enough: it adds no commands, but its presence keeps the missing-template
  // warning out of the text compared below.
  files.add_file("crel.bat", "");
  Outcome r = run(files, {"b.txt"}, "utf-8");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(files.exists("\x95/x.c"));
}

// ---- --charset=auto ----

// ā is C4 81 in UTF-8; Shift_JIS reads C4 as a character of its own and
// 81 5C as a pair, so only UTF-8 separates "ā\x.c" into a directory and a
// file. 表 is 95 5C in Shift_JIS; よ is A4 E8 in EUC-JP, and E8 5C is a
// Shift_JIS pair, so only single-byte separates "よ\x.c".
const std::string kUtf8Name = "\xc4\x81\\x.c";
// 0x95 can only continue a UTF-8 sequence, not begin one, and it begins no EUC-JP character
// either. That rules out both other readings, so a bundle with this name is left to Shift_JIS.
const std::string kSjisName = "\x95\x5c.c";
// Both bytes of the pair lie in the EUC-JP range A1 to FE, and A4 cannot begin a UTF-8 sequence.
// Read as Shift_JIS the name would have no separator and become one file, which is what the pipe
// test below expects for it.
const std::string kEucName = "\xa4\xe8\\x.c";

// A regular bundle is read whole to decide: UTF-8 when all of it is UTF-8
// beyond ASCII, else single-byte when it is EUC-JP, else Shift_JIS.
const SplitCase kAutomatic[] = {
    {.name = "UTF-8: the 0x5C after 0x81 separates",
     .args = {"--charset=auto", "b.txt"},
     .given = {{"b.txt", "-" + kUtf8Name + "\nint a;\n-caf\xc3\xa9.c\n"}, {"crel.bat", "cc [%1]\n"}},
     .directories = {"\xc4\x81"},
     .made = {{"\xc4\x81/x.c", "int a;\r\n\x1a"},
              {"caf\xc3\xa9.c", "\x1a"},
              {"$exec.bat", "cc [\xc4\x81\\x]\r\ncc [caf\xc3\xa9]\r\n"}}},
    {.name = "Shift_JIS: a pair keeps its second byte 0x5C",
     .args = {"--charset=auto", "b.txt"},
     .given = {{"b.txt", "-" + kSjisName + "\nint a;\n-sub\\" + kSjisName + "\n"}, {"crel.bat", "cc [%1]\n"}},
     .directories = {"sub"},
     .made = {{"\x95\x5c.c", "int a;\r\n\x1a"},
              {"sub/\x95\x5c.c", "\x1a"},
              {"$exec.bat", "cc [\x95\x5c]\r\ncc [sub\\\x95\x5c]\r\n"}}},
    {.name = "EUC-JP: single-byte, so every 0x5C separates",
     .args = {"--charset=auto", "b.txt"},
     .given = {{"b.txt", "-" + kEucName + "\n\"\xa4\xe8\\n\";\n"}, {"crel.bat", "cc [%1]\n"}},
     .directories = {"\xa4\xe8"},
     .made = {{"\xa4\xe8/x.c", "\"\xa4\xe8\\n\";\r\n\x1a"}, {"$exec.bat", "cc [\xa4\xe8\\x]\r\n"}}},
    {.name = "plain ASCII reads alike in every charset",
     .args = {"--charset=auto", "-o", "my.lib", "b.txt"},
     .given = {{"b.txt", "--\nint h;\n-sub\\a.c\nint a;\n"}, {"crel.bat", "cc %1 %2\n"}},
     .directories = {"sub"},
     .made = {{"sub/a.c", "\r\nint h;\r\nint a;\r\n\x1a"}, {"$exec.bat", "cc sub\\a my.lib\r\n"}}},
    {.name = "the whole bundle decides: a Shift_JIS line after a UTF-8 name makes it Shift_JIS",
     .args = {"--charset=auto", "b.txt"},
     .given = {{"b.txt", "-" + kUtf8Name + "\n" + std::string(100000, 'x') + "\n\x95\x5c\n"},
               {"crel.bat", "cc [%1]\n"}},
     .made = {{"\xc4\x81\\x.c", std::string(100000, 'x') + "\r\n\x95\x5c\r\n\x1a"},
              {"$exec.bat", "cc [\xc4\x81\\x]\r\n"}}},
    {.name = "what follows the 0x1A that ends the text does not count",
     .args = {"--charset=auto", "b.txt"},
     .given = {{"b.txt", "-" + kUtf8Name + "\n\x1a\x95\x5c\n"}, {"crel.bat", "cc [%1]\n"}},
     .directories = {"\xc4\x81"},
     .err =
         "modsplit: warning: b.txt: the input ends at a 0x1A byte on line 2; the bytes after it were not read\n",
     .made = {{"\xc4\x81/x.c", "\x1a"}, {"$exec.bat", "cc [\xc4\x81\\x]\r\n"}}},
    {.name = "the name is read in any case",
     .args = {"--charset=AUTO", "b.txt"},
     .given = {{"b.txt", "-" + kEucName + "\n"}, {"crel.bat", "cc [%1]\n"}},
     .directories = {"\xa4\xe8"},
     .made = {{"\xa4\xe8/x.c", "\x1a"}, {"$exec.bat", "cc [\xa4\xe8\\x]\r\n"}}},
};

// The table gives the option on the command line and leaves the read size alone; the loop covers
// what it cannot, the variable and short reads. In "-\xc4\x81\\x.c\n", pieces of 1 part C4 from
// 81, and pieces of 3 part 81 from the 0x5C after it. Neither may change the decision or the
// splitting of the name.
TEST(RunSplit, AutoDecidesTheCharsetByTheWholeBundle) {
  for (const SplitCase& c : kAutomatic) check(c);
  // The same from the variable, and read in short pieces.
  for (std::size_t chunk : {1u, 3u, 0u}) {
    // A new file system for each size, so that the count of opens starts at zero and no module
    // from an earlier round can satisfy the exists() check.
    testfs::FakeFileSystem files;
    files.set_read_chunk(chunk);
    files.add_file("b.txt", "-" + kUtf8Name + "\n");
    files.add_directory("\xc4\x81");
    files.add_file("crel.bat", "");
    Outcome r = run(files, {"b.txt"}, "auto");
    EXPECT_EQ(r.err, "") << chunk;
    EXPECT_TRUE(files.exists("\xc4\x81/x.c")) << chunk;
    EXPECT_EQ(files.read_opens("b.txt"), 2) << "read once to decide, once to split";
  }
}

// The second open must find the file that the first read: when another file
// took the name meanwhile, nothing is written and the old script stays. A
// read that fails while deciding fails the run there, before the script too.
TEST(RunSplit, AutoSplitsTheFileItReadOrNothing) {
  {
    // The first open reads "-a.c\n" to choose the charset; the swap takes effect at the second
    // open, the one meant for splitting. A decision made from one file must not be applied to the
    // bytes of another, so the run has to notice that the name now leads elsewhere and stop.
    testfs::FakeFileSystem files;
    files.add_file("b.txt", "-a.c\n");
    files.add_file("$exec.bat", "old\r\n");
    files.replace_at_open("b.txt", 2, "-b.c\n");
    Outcome r = run(files, {"--charset=auto", "b.txt"});
    ASSERT_TRUE(r.result.problem);
    EXPECT_EQ(r.err,
              "Can't open input file\nmodsplit: b.txt: another file took its name while --charset=auto read it\n");
    // Neither a.c nor b.c may be there, so no content was split, the first file's or the second's.
    // The bundle shows the new bytes only because the test itself put them there.
    EXPECT_EQ(files.files(), (Files{{"b.txt", "-b.c\n"}, {"$exec.bat", "old\r\n"}}));
  }
  {
    testfs::FakeFileSystem files;
    files.add_file("b.txt", "-a.c\n");
    files.add_file("$exec.bat", "old\r\n");
    // With no count given, the failure hits the pass that decides the charset. The script
    // therefore keeps its old text, in contrast to the read errors in kFailures, which strike
    // during the split and leave the script empty.
    files.fail_read("b.txt", EIO);
    Outcome r = run(files, {"--charset=auto", "b.txt"});
    ASSERT_TRUE(r.result.problem);
    EXPECT_EQ(r.err, "Can't read input file.\nmodsplit: b.txt: " + std::string(std::strerror(EIO)) + "\n");
    EXPECT_EQ(files.files(), (Files{{"b.txt", "-a.c\n"}, {"$exec.bat", "old\r\n"}}));
  }
}

// A bundle that can be read only once decides at its first byte beyond
// ASCII, whatever the reads and the look ahead for a NUL byte hold, and says
// at the end when the rest contradicts what it took.
TEST(RunSplit, AutoOnAPipeDecidesAtTheFirstByteBeyondAscii) {
  const std::string kTookUtf8 =
      "modsplit: warning: b.fifo: --charset=auto took UTF-8 at line 3, but the bundle is no well-formed UTF-8 "
      "after it; its module names were read as UTF-8 (for Shift_JIS use --charset=shift_jis)\n";
  const std::string kTookSjisForEuc =
      "modsplit: warning: b.fifo: --charset=auto took Shift_JIS at line 1, but the whole bundle reads as EUC-JP; "
      "its module names were read as Shift_JIS (for EUC-JP use --charset=single-byte)\n";
  // made lists only the modules. The loop adds the template and the script, which would otherwise
  // be repeated in each case.
  const struct {
    const char* name;
    std::string bundle;
    std::vector<std::string> directories;
    Files made;
    std::string script;
    std::string err;
  } cases[] = {
      {"UTF-8",
       "-a.c\n\n-" + kUtf8Name + "\n",
       {"\xc4\x81"},
       {{"a.c", "\r\n\x1a"}, {"\xc4\x81/x.c", "\x1a"}},
       "cc [a]\r\ncc [\xc4\x81\\x]\r\n",
       ""},
      {"Shift_JIS", "-" + kSjisName + "\n", {}, {{"\x95\x5c.c", "\x1a"}}, "cc [\x95\x5c]\r\n", ""},
      {"plain ASCII", "-sub\\a.c\n", {"sub"}, {{"sub/a.c", "\x1a"}}, "cc [sub\\a]\r\n", ""},
      {"EUC-JP begins no UTF-8 sequence: Shift_JIS, and the warning",
       "-" + kEucName + "\n",
       {},
       {{"\xa4\xe8\\x.c", "\x1a"}},
       "cc [\xa4\xe8\\x]\r\n",
       kTookSjisForEuc},
      {"Shift_JIS after UTF-8: the names stay UTF-8, and the warning",
       "-a.c\nint a;\n-" + kUtf8Name + "\n\x95\x5c\n",
       {"\xc4\x81"},
       {{"a.c", "int a;\r\n\x1a"}, {"\xc4\x81/x.c", "\x95\x5c\r\n\x1a"}},
       "cc [a]\r\ncc [\xc4\x81\\x]\r\n",
       kTookUtf8},
  };
  // The sizes move the deciding byte about. In the UTF-8 case C4 is byte 8: counted from the
  // start, pieces of 1 and 2 part it from its 81, and a piece of 7 ends just before it. A look
  // ahead of 4 stops short of that byte, while in the Shift_JIS case 0x95 is byte 2 and falls
  // inside it. The outcome must be the same for all pairs of sizes.
  for (std::size_t chunk : {1u, 2u, 7u, 0u}) {
    // The 4 is written as a std::size_t because the elements of a braced list in a range-for must
    // all have one type. Inside these loops the name check means this number and hides the
    // function check().
    for (std::size_t check : {std::size_t{4}, modsplit::kTextCheckSize}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(chunk) + ", look ahead " +
                     std::to_string(check));
        testfs::FakeFileSystem files;
        files.set_read_chunk(chunk);
        files.add_pipe("b.fifo", c.bundle);
        files.add_file("crel.bat", "cc [%1]\n");
        for (const std::string& d : c.directories) files.add_directory(d);
        Outcome r = run(files, {"--charset=auto", "b.fifo"}, nullptr, check);
        EXPECT_EQ(r.err, c.err);
        // The pipe is no regular file, so files() does not list it and b.fifo is not expected
        // here, unlike the bundle b.txt in the other tests.
        Files made = c.made;
        made["crel.bat"] = "cc [%1]\n";
        made["$exec.bat"] = c.script;
        EXPECT_EQ(files.files(), made);
        // The bytes of a pipe are gone once read, so the two passes used for a regular file would
        // leave nothing to split. This holds the run to one open, with the charset decided on the
        // way.
        EXPECT_EQ(files.read_opens("b.fifo"), 1) << "a pipe is read once";
      }
    }
  }
}

// The mark has three bytes. Pieces of 1 and 2 cut it, a piece of 3 ends right behind it, and a
// piece of 5 brings "-a" along with it. If the bundle's mark were missed, its first line would not
// begin with '-' and no module would start; if the template's were, its three bytes would appear
// in the script.
TEST(RunSplit, AByteOrderMarkCutByShortReadsIsStillSkipped) {
  for (std::size_t chunk : {1u, 2u, 3u, 5u}) {
    testfs::FakeFileSystem files;
    files.set_read_chunk(chunk);
    files.add_file("b.txt", "\xef\xbb\xbf-a.c\r\nx\r\n");
    files.add_file("crel.bat",
                   "\xef\xbb\xbf"
                   "cc %1\r\n");
    Outcome r = run(files, {"b.txt"});
    EXPECT_EQ(r.err, "") << chunk;
    // Indexing the map gives an empty string for a file that is not there, so a missing module
    // shows as a failed comparison and not as a crash.
    EXPECT_EQ(files.files()["a.c"], "x\r\n\x1a") << chunk;
    EXPECT_EQ(files.files()["$exec.bat"], "cc a\r\n") << chunk;
  }
}

const SplitCase kWarnings[] = {
    {.name = "a missing template: one warning per template, with the modules it leaves out",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\n-b.c\n-c.asm\n-d.cpp\n"}, {"arel.bat", kArel}},
     .err = "modsplit: warning: no crel.bat: 3 module(s) get no commands (looked in /work/lib)\n",
     .made = {{"a.c", "\x1a"}, {"b.c", "\x1a"}, {"c.asm", "\x1a"}, {"d.cpp", "\x1a"}, {"$exec.bat", "as c\r\n"}}},
    {.name = "both templates missing, one of them a directory",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\n-b.asm\n"}},
     .directories = {"arel.bat"},
     .err = "modsplit: warning: no crel.bat: 1 module(s) get no commands (looked in /work/lib)\n"
            "modsplit: warning: no arel.bat: 1 module(s) get no commands (looked in /work/lib)\n",
     .made = {{"a.c", "\x1a"}, {"b.asm", "\x1a"}, {"$exec.bat", ""}}},
    {.name = "no module needs the missing template: no word",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.asm\n"}, {"arel.bat", kArel}},
     .made = {{"a.asm", "\x1a"}, {"$exec.bat", "as a\r\n"}}},
    {.name = "a name that appears again: the later body is kept",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.asm\nfirst\n-b.asm\n-a.asm  \nsecond\n-a.asm\n"}, {"arel.bat", kArel}},
     .err = "modsplit: warning: module a.asm appears again (line 4); the later one is kept\n"
            "modsplit: warning: module a.asm appears again (line 6); the later one is kept\n",
     .made = {{"a.asm", "\x1a"}, {"b.asm", "\x1a"}, {"$exec.bat", "as a\r\nas b\r\nas a\r\nas a\r\n"}}},
    {.name = "bytes after the end mark of the bundle and of a template: both are named, with the mark's line",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\r\nint a;\r\nx\x1a-b.c\r\n"}, {"crel.bat", "cc %1\r\n\x1a\x1a\r\nrem\r\n"}},
     .err = "modsplit: warning: b.txt: the input ends at a 0x1A byte on line 3; the bytes after it were not read\n"
            "modsplit: warning: crel.bat: the input ends at a 0x1A byte on line 2; the bytes after it were not "
            "read\n",
     .made = {{"a.c", "int a;\r\nx\r\n\x1a"}, {"$exec.bat", "cc a\r\n"}}},
    {.name = "an end mark as the last byte leaves nothing unread: no word",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\r\nint a;\r\n\x1a"}, {"crel.bat", "cc %1\r\n\x1a"}},
     .made = {{"a.c", "int a;\r\n\x1a"}, {"$exec.bat", "cc a\r\n"}}},
    {.name = "end marks again and line ends after the mark lose nothing: no word",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.c\r\nint a;\r\n\x1a\x1a\x1a\r\n\x1a"}, {"crel.bat", "cc %1\r\n\x1a\r\n"}},
     .made = {{"a.c", "int a;\r\n\x1a"}, {"$exec.bat", "cc a\r\n"}}},
    {.name = "a bundle that names no module, only a header block",
     .args = {"b.txt"},
     .given = {{"b.txt", "int x;\n--\n#include <x.h>\n-\n"}, {"crel.bat", kCrel}},
     .err = "modsplit: warning: b.txt names no module (a module begins with a line '-NAME')\n",
     .made = {{"$exec.bat", ""}}},
    {.name = "a name that no DOS file name can be: said, and written all the same",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a.asm\nx = -1;\n-1;\n-y[2]\n"}, {"arel.bat", kArel}},
     .err = "modsplit: warning: line 3: module name '1;' holds ';', which DOS file names cannot; is the line part "
            "of the module before it?\n"
            "modsplit: warning: line 4: module name 'y[2]' holds '[', which DOS file names cannot; is the line "
            "part of the module before it?\n",
     .made = {{"a.asm", "x = -1;\r\n\x1a"},
              {"1;", "\x1a"},
              {"y[2]", "\x1a"},
              {"$exec.bat", "as a\r\nas 1;\r\nas y[2]\r\n"}}},
    {.name = "a control byte is shown by its value",
     .args = {"b.txt"},
     .given = {{"b.txt", "-a\x1b.asm\n"}, {"arel.bat", kArel}},
     .err = "modsplit: warning: line 1: module name 'a\x1b.asm' holds the control byte 0x1B, which DOS file names "
            "cannot; is the line part of the module before it?\n",
     .made = {{"a\x1b.asm", "\x1a"}, {"$exec.bat", "as a\x1b\r\n"}}},
};

// check() compares the message text and the files together, so each case shows both that the
// warning is given and that the modules and the script are written as they would be without it.
TEST(RunSplit, WarnsWithoutChangingTheOutcome) {
  for (const SplitCase& c : kWarnings) check(c);
}

// Where the reads end does not change what is found after the end mark:
// what follows a mark that ends a read is read from the rest of the file,
// so that only a byte other than 0x1A, CR and LF gives the warning, however
// far on it stands, and whether the look ahead for a NUL byte took it in or
// not.
TEST(RunSplit, BytesAfterTheEndMarkAreFoundWhereverTheReadsEnd) {
  const std::string before = "-a.c\r\nint a;\r\n\x1a";  // the mark is byte 15
  const std::string warned =
      "modsplit: warning: b.txt: the input ends at a 0x1A byte on line 3; the bytes after it were not read\n";
  // What counts is whether anything but 0x1A, CR and LF follows, not whether anything follows at
  // all. In the third case the second 0x1A is passed over and the '-' behind it gives the warning.
  // The runs of 3000 marks are longer than any of the read sizes and the two small look aheads
  // below, so the search has to go on over many reads before it finds the "x", or finds nothing.
  const struct {
    std::string after;
    bool warns;
  } cases[] = {
      {"", false},
      {"x", true},
      {"\x1a-b.c\r\n", true},
      {"\r\n\x1a\x1a\n\r", false},
      {std::string(3000, '\x1a') + "\r\n", false},
      {std::string(3000, '\x1a') + "\r\nx", true},
  };
  // 1, 3, 5 and 15 all divide 15, so with pieces of those sizes, counted from the start, one ends
  // exactly on the mark and nothing after it is in hand yet. Pieces of 16 and 17 bring one and two
  // bytes from behind it.
  for (std::size_t chunk : {1u, 3u, 5u, 15u, 16u, 17u}) {
    // A look ahead of 4 ends inside the first line, and one of 20 reaches five bytes past the
    // mark, so the bytes after it are met both as part of the look ahead and outside it.
    for (std::size_t check : {std::size_t{4}, std::size_t{20}, modsplit::kTextCheckSize}) {
      for (const auto& [after, warns] : cases) {
        // Only the first 8 bytes are shown, to keep a trace readable. The two cases of 3000 marks
        // look alike there and are told apart by their sizes, 3002 and 3003.
        SCOPED_TRACE(std::to_string(chunk) + ", " + std::to_string(check) + ": " + after.substr(0, 8) + ", " +
                     std::to_string(after.size()) + " bytes");
        testfs::FakeFileSystem files;
        files.set_read_chunk(chunk);
        files.add_file("b.txt", before + after);
        files.add_file("crel.bat", "cc %1\r\n");
        Outcome r = run(files, {"b.txt"}, nullptr, check);
        EXPECT_EQ(r.err, warns ? warned : "");
        EXPECT_EQ(files.files()["a.c"], "int a;\r\n\x1a");
        EXPECT_EQ(files.files()["$exec.bat"], "cc a\r\n");
      }
    }
  }
}

// A NUL byte in the text of the bundle's first bytes, however the reads
// fall, refuses it before the script is touched, with the NUL's line; one
// after them, or after the 0x1A that ends the text, is content as any other
// byte.
TEST(RunSplit, ANulByteNearTheStartRefusesTheBundleBeforeTheScriptIsTouched) {
  // One more than the 15 bytes of lines, so a NUL put right after them is the last byte looked at,
  // and one "x" in between moves it to byte 17, just outside.
  constexpr std::size_t kCheck = 16;
  const std::string lines = "-a.c\r\nint ab;\r\n";  // 15 bytes
  // The NUL strings are built with an explicit length, since a string made from a plain literal
  // would end before the NUL. In the last case the NUL is byte 8, well within the 16 looked at,
  // and is let through only because the 0x1A before it has already ended the text.
  const struct {
    const char* name;
    std::string bundle;
    std::size_t refused_on;  // the NUL's line; 0 when the run goes on
  } cases[] = {
      {"at the start", std::string("\0", 1) + lines, 1},
      {"on the third line, the last byte looked at", lines + std::string("\0", 1), 3},
      {"just after the bytes looked at", lines + "x" + std::string("\0", 1), 0},
      {"after the end mark", "-a.c\r\n\x1a" + std::string("\0", 1), 0},
  };
  // Pieces of 16 end exactly at the border. Pieces of 17 bring one byte more than is to be looked
  // at, so in the third case the NUL may arrive with the first read and still must not refuse the
  // bundle.
  for (std::size_t chunk : {1u, 2u, 7u, 16u, 17u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(chunk));
      testfs::FakeFileSystem files;
      files.set_read_chunk(chunk);
      files.add_file("b.txt", c.bundle);
      files.add_file("$exec.bat", "old\r\n");
      Outcome r = run(files, {"b.txt"}, nullptr, kCheck);
      if (c.refused_on == 0) {
        // The text is only shown here, not compared: there is no crel.bat, so a run that goes on
        // warns about the module a.c without commands. What matters is that no problem is reported
        // and the module was made.
        EXPECT_FALSE(r.result.problem) << r.err;
        EXPECT_TRUE(files.exists("a.c"));
        continue;
      }
      ASSERT_TRUE(r.result.problem);
      EXPECT_EQ(r.result.problem->failure, modsplit::Failure::NotABundle);
      EXPECT_EQ(r.err, "modsplit: b.txt: not a bundle: it holds a NUL byte (line " + std::to_string(c.refused_on) +
                           ")\n");
      // The old script keeps its text and no a.c exists, so the refusal came before anything was
      // created or emptied.
      EXPECT_EQ(files.files(), (Files{{"b.txt", c.bundle}, {"$exec.bat", "old\r\n"}}));
    }
  }
  // After them, a NUL in a module name is a name that no file can have.
  testfs::FakeFileSystem files;
  files.add_file("b.txt", lines + std::string("-b\0.c\n", 6));
  Outcome r = run(files, {"b.txt"}, nullptr, kCheck);
  ASSERT_TRUE(r.result.problem);
  EXPECT_EQ(r.err, "Can't open output file.\nmodsplit: b.txt: line 3: the module name holds a NUL byte\n");
}

// A module name that is a link to nothing is written through, as a link to
// a file is: the file it names is made. When the run fails on it, that file
// goes and the link stays, also when the name comes again.
TEST(RunSplit, AModuleNameThatIsALinkToNothingMakesTheFileItNames) {
  // in.txt does not exist when the run starts; only the link does. Output must go through the
  // link, while the script still uses the name from the bundle, so it reads "cc lnk" and not the
  // name of the target.
  testfs::FakeFileSystem files;
  files.add_file("b.txt", "-lnk.c\nint a;\n");
  files.add_file("crel.bat", "cc %1\n");
  files.add_link("lnk.c", "in.txt");
  Outcome r = run(files, {"b.txt"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(files.files()["in.txt"], "int a;\r\n\x1a");
  EXPECT_EQ(files.files()["$exec.bat"], "cc lnk\r\n");
  EXPECT_TRUE(files.exists("lnk.c"));

  // In the second bundle in.txt is already there when the name comes again, because the first
  // module made it. It must still count as made by this run and be removed on failure, and not be
  // taken for a user's file that is kept and merely emptied.
  for (const char* bundle : {"-lnk.c\nint a;\n", "-lnk.c\nint a;\n-lnk.c\nint b;\n"}) {
    SCOPED_TRACE(bundle);
    testfs::FakeFileSystem failing;
    failing.add_file("b.txt", bundle);
    failing.add_link("lnk.c", "in.txt");
    // The first write of the module that comes last.
    failing.fail_write(std::string_view(bundle).find("int b") == std::string_view::npos ? 1 : 2, ENOSPC);
    r = run(failing, {"b.txt"});
    ASSERT_TRUE(r.result.problem);
    EXPECT_EQ(r.result.problem->failure, modsplit::Failure::CantWriteOutput);
    EXPECT_FALSE(failing.exists("in.txt")) << "the file the run made through the link is removed";
    EXPECT_TRUE(failing.exists("lnk.c")) << "the link stays";
  }
}

// ---- Failures: the message, the file and the reason, and nothing half-done ----

struct FailureCase {
  const char* name;
  Files given;
  // Sets up the fault, link, device or directory of a case after the given files are in place. The
  // lambdas in the table capture nothing, so they convert to a plain function pointer; null means
  // that the files alone bring about the failure.
  void (*arrange)(testfs::FakeFileSystem&) = nullptr;
  // Checked apart from the text, because the first line of a message does not identify the
  // failure: CantOpenInput and CantCreateScript both print "Can't open input file".
  modsplit::Failure failure;
  std::string err;
  Files left;  // every regular file after the run
};

// A run over this bundle writes in a fixed order, and the numbers given to fail_write count on it:
// 1 is a.c, 2 is b.c, 3 is c.asm and 4 is the script. Adding a module, or making one so long that
// it takes several writes, would move the faults of the cases below to other files.
const std::string kBundle = "--\nH\n-a.c\nint a;\n-b.c\nint b;\n-c.asm\nnop\n";
// A finished module opens with an empty line and the header text H, which goes into each module of
// the bundle, then has its own body and the closing 0x1A. A file cut off partway would lack that
// last byte.
const std::string kDoneA = "\r\nH\r\nint a;\r\n\x1a";
const std::string kDoneB = "\r\nH\r\nint b;\r\n\x1a";
const std::string kDoneC = "\r\nH\r\nnop\r\n\x1a";

// What is left depends on when the run stops. Before the script is opened, nothing changes: an old
// script stays, as with a NUL byte. After that the script is empty, since its commands are written
// once the modules are done. Finished modules stay. The one being written is removed if this run
// made it, and emptied if it existed before and had been written to; a device is left alone. Links
// and devices are not regular files, so left does not list them.
const FailureCase kFailures[] = {
    {.name = "a full disk while a module is written: it is removed, the finished one stays",
     .given = {{"b.txt", kBundle}, {"crel.bat", kCrel}},
     .arrange = [](testfs::FakeFileSystem& f) { f.fail_write(2, ENOSPC); },
     .failure = modsplit::Failure::CantWriteOutput,
     .err = "Can't write output file.\nmodsplit: b.c: No space left on device\n",
     .left = {{"b.txt", kBundle}, {"crel.bat", kCrel}, {"a.c", kDoneA}, {"$exec.bat", ""}}},
    {.name = "an I/O error while the script is written: it is left empty, every module stays",
     .given = {{"b.txt", kBundle}, {"crel.bat", kCrel}, {"arel.bat", kArel}},
     .arrange = [](testfs::FakeFileSystem& f) { f.fail_write(4, EIO); },
     .failure = modsplit::Failure::CantWriteOutput,
     .err = "Can't write output file.\nmodsplit: $exec.bat: Input/output error\n",
     .left = {{"b.txt", kBundle},
              {"crel.bat", kCrel},
              {"arel.bat", kArel},
              {"a.c", kDoneA},
              {"b.c", kDoneB},
              {"c.asm", kDoneC},
              {"$exec.bat", ""}}},
    {.name = "memory runs out while a module is written",
     .given = {{"b.txt", kBundle}, {"$exec.bat", "old script"}},
     .arrange = [](testfs::FakeFileSystem& f) { f.fail_write(3, ENOMEM); },
     .failure = modsplit::Failure::NoMemory,
     .err = "No enough memory.\n",
     .left = {{"b.txt", kBundle}, {"a.c", kDoneA}, {"b.c", kDoneB}, {"$exec.bat", ""}}},
    {.name = "a module that existed before the run is never removed, but emptied once written to",
     .given = {{"b.txt", kBundle}, {"b.c", "old b"}, {"c.asm", "old c"}},
     .arrange = [](testfs::FakeFileSystem& f) { f.fail_write(2, ENOSPC); },
     .failure = modsplit::Failure::CantWriteOutput,
     .err = "Can't write output file.\nmodsplit: b.c: No space left on device\n",
     .left = {{"b.txt", kBundle}, {"a.c", kDoneA}, {"b.c", ""}, {"c.asm", "old c"}, {"$exec.bat", ""}}},
    {.name = "a module that existed before is untouched when the run fails before writing it",
     .given = {{"b.txt", kBundle}, {"b.c", "old b"}},
     .arrange =
         [](testfs::FakeFileSystem& f) {
           // Two reads of 8 succeed and bring 16 bytes, up to just before the line end of "int
           // a;". So a.c is the module in progress and is removed, and b.c, whose line has not
           // been read, must keep its old text.
           f.set_read_chunk(8);
           f.fail_read("b.txt", EIO, 2);  // within "int a;"
         },
     .failure = modsplit::Failure::CantReadInput,
     .err = "Can't read input file.\nmodsplit: b.txt: Input/output error\n",
     .left = {{"b.txt", kBundle}, {"b.c", "old b"}, {"$exec.bat", ""}}},
    {.name = "a device stays: it is neither emptied nor removed",
     .given = {{"b.txt", "-a.c\nint a;\n-full\nx\n-c.c\n"}},
     .arrange = [](testfs::FakeFileSystem& f) { f.add_device("full", ENOSPC); },
     .failure = modsplit::Failure::CantWriteOutput,
     .err = "Can't write output file.\nmodsplit: full: No space left on device\n",
     .left = {{"b.txt", "-a.c\nint a;\n-full\nx\n-c.c\n"}, {"a.c", "int a;\r\n\x1a"}, {"$exec.bat", ""}}},
    {.name = "a module that fails to close is removed",
     .given = {{"b.txt", kBundle}},
     .arrange = [](testfs::FakeFileSystem& f) { f.fail_close("b.c", EIO); },
     .failure = modsplit::Failure::CantWriteOutput,
     .err = "Can't write output file.\nmodsplit: b.c: Input/output error\n",
     .left = {{"b.txt", kBundle}, {"a.c", kDoneA}, {"$exec.bat", ""}}},
    {.name = "a script that fails to close is emptied",
     .given = {{"b.txt", kBundle}, {"crel.bat", kCrel}, {"arel.bat", kArel}},
     .arrange = [](testfs::FakeFileSystem& f) { f.fail_close("$exec.bat", ENOSPC); },
     .failure = modsplit::Failure::CantWriteOutput,
     .err = "Can't write output file.\nmodsplit: $exec.bat: No space left on device\n",
     .left = {{"b.txt", kBundle},
              {"crel.bat", kCrel},
              {"arel.bat", kArel},
              {"a.c", kDoneA},
              {"b.c", kDoneB},
              {"c.asm", kDoneC},
              {"$exec.bat", ""}}},
    {.name = "a name that appears again is removed when this run made it and fails on it",
     .given = {{"b.txt", "-a.c\nfirst\n-a.c\nsecond\n"}},
     .arrange = [](testfs::FakeFileSystem& f) { f.fail_write(2, ENOSPC); },
     .failure = modsplit::Failure::CantWriteOutput,
     .err = "modsplit: warning: module a.c appears again (line 3); the later one is kept\n"
            "Can't write output file.\nmodsplit: a.c: No space left on device\n",
     .left = {{"b.txt", "-a.c\nfirst\n-a.c\nsecond\n"}, {"$exec.bat", ""}}},
    {.name = "a module that cannot be created, and why",
     .given = {{"b.txt", "-a.c\nint a;\n-sub\\a.c\nint s;\n"}},
     .failure = modsplit::Failure::CantOpenOutput,
     .err = "Can't open output file.\nmodsplit: sub\\a.c: No such file or directory\n",
     .left = {{"b.txt", "-a.c\nint a;\n-sub\\a.c\nint s;\n"}, {"a.c", "int a;\r\n\x1a"}, {"$exec.bat", ""}}},
    {.name = "a module that may not be written",
     .given = {{"b.txt", kBundle}},
     .arrange = [](testfs::FakeFileSystem& f) { f.fail_open("b.c", EACCES); },
     .failure = modsplit::Failure::CantOpenOutput,
     .err = "Can't open output file.\nmodsplit: b.c: Permission denied\n",
     .left = {{"b.txt", kBundle}, {"a.c", kDoneA}, {"$exec.bat", ""}}},
    {.name = "a blank name: the bundle's line says why",
     .given = {{"b.txt", "-a.c\n- \t\n"}},
     .failure = modsplit::Failure::CantOpenOutput,
     .err = "Can't open output file.\nmodsplit: b.txt: line 2: the module name is blank\n",
     .left = {{"b.txt", "-a.c\n- \t\n"}, {"a.c", "\x1a"}, {"$exec.bat", ""}}},
    {.name = "a bundle that cannot be read: the module being written goes",
     .given = {{"b.txt", kBundle}},
     .arrange =
         [](testfs::FakeFileSystem& f) {
           // Three reads of 8 bring 24 bytes, which end after the "in" of "int b;". The line
           // "-b.c" has been read by then, so a.c is complete and stays, while the half-read b.c
           // is removed.
           f.set_read_chunk(8);
           f.fail_read("b.txt", EIO, 3);  // within "int b;"
         },
     .failure = modsplit::Failure::CantReadInput,
     .err = "Can't read input file.\nmodsplit: b.txt: Input/output error\n",
     .left = {{"b.txt", kBundle}, {"a.c", kDoneA}, {"$exec.bat", ""}}},
    {.name = "a template that may not be read: every module stays, the script is empty",
     .given = {{"b.txt", kBundle}, {"crel.bat", kCrel}, {"$exec.bat", "old"}},
     .arrange = [](testfs::FakeFileSystem& f) { f.fail_open("crel.bat", EACCES); },
     .failure = modsplit::Failure::CantReadInput,
     .err = "Can't read input file.\nmodsplit: crel.bat: Permission denied\n",
     .left = {{"b.txt", kBundle},
              {"crel.bat", kCrel},
              {"a.c", kDoneA},
              {"b.c", kDoneB},
              {"c.asm", kDoneC},
              {"$exec.bat", ""}}},
    {.name = "a template read fails under its DOS-style name",
     .given = {{"b.txt", "-a.c\n"}, {"CREL.BAT", kCrel}},
     .arrange = [](testfs::FakeFileSystem& f) { f.fail_read("CREL.BAT", EIO); },
     .failure = modsplit::Failure::CantReadInput,
     .err = "Can't read input file.\nmodsplit: CREL.BAT: Input/output error\n",
     .left = {{"b.txt", "-a.c\n"}, {"CREL.BAT", kCrel}, {"a.c", "\x1a"}, {"$exec.bat", ""}}},
    {.name = "a bundle that holds a NUL byte near its start is no bundle, and the old script stays",
     .given = {{"b.txt", std::string("-a.c\nint a;\n-b\0.c\n", 17)}, {"$exec.bat", "old"}},
     .failure = modsplit::Failure::NotABundle,
     .err = "modsplit: b.txt: not a bundle: it holds a NUL byte (line 3)\n",
     .left = {{"b.txt", std::string("-a.c\nint a;\n-b\0.c\n", 17)}, {"$exec.bat", "old"}}},
    {.name = "a missing bundle",
     .given = {},
     .failure = modsplit::Failure::CantOpenInput,
     .err = "Can't open input file\nmodsplit: b.txt: No such file or directory\n",
     .left = {}},
    {.name = "a bundle that is a directory",
     .given = {},
     .arrange = [](testfs::FakeFileSystem& f) { f.add_directory("b.txt"); },
     .failure = modsplit::Failure::CantOpenInput,
     .err = "Can't open input file\nmodsplit: b.txt: Is a directory\n",
     .left = {}},
    {.name = "a script that cannot be created leaves everything alone",
     .given = {{"b.txt", kBundle}},
     .arrange = [](testfs::FakeFileSystem& f) { f.fail_open("$exec.bat", EROFS); },
     .failure = modsplit::Failure::CantCreateScript,
     .err = "Can't open input file\nmodsplit: $exec.bat: Read-only file system\n",
     .left = {{"b.txt", kBundle}}},
    // Nothing overwrites the bundle, the user's only copy of the sources, nor the script.
    {.name = "a module that is the bundle through a link",
     .given = {{"b.txt", "-a.c\nint a;\n-l.c\nint l;\n"}},
     .arrange = [](testfs::FakeFileSystem& f) { f.add_link("l.c", "b.txt"); },
     .failure = modsplit::Failure::CantOpenOutput,
     .err = "Can't open output file.\nmodsplit: l.c: would overwrite the bundle\n",
     .left = {{"b.txt", "-a.c\nint a;\n-l.c\nint l;\n"}, {"a.c", "int a;\r\n\x1a"}, {"$exec.bat", ""}}},
    {.name = "a module that is the bundle by another spelling",
     .given = {{"b.txt", "-sub\\..\\b.txt\n"}},
     .arrange = [](testfs::FakeFileSystem& f) { f.add_directory("sub"); },
     .failure = modsplit::Failure::CantOpenOutput,
     .err = "Can't open output file.\nmodsplit: sub\\..\\b.txt: would overwrite the bundle\n",
     .left = {{"b.txt", "-sub\\..\\b.txt\n"}, {"$exec.bat", ""}}},
    {.name = "a module that is the script",
     .given = {{"b.txt", "-a.c\n-$exec.bat\ndel *.*\n"}, {"crel.bat", kCrel}},
     .failure = modsplit::Failure::CantOpenOutput,
     .err = "Can't open output file.\nmodsplit: $exec.bat: would overwrite the build script\n",
     .left = {{"b.txt", "-a.c\n-$exec.bat\ndel *.*\n"}, {"crel.bat", kCrel}, {"a.c", "\x1a"}, {"$exec.bat", ""}}},
    {.name = "a module that is the script through a link",
     .given = {{"b.txt", "-s.bat\ndel *.*\n"}, {"$exec.bat", "old"}},
     .arrange = [](testfs::FakeFileSystem& f) { f.add_link("s.bat", "$exec.bat"); },
     .failure = modsplit::Failure::CantOpenOutput,
     .err = "Can't open output file.\nmodsplit: s.bat: would overwrite the build script\n",
     .left = {{"b.txt", "-s.bat\ndel *.*\n"}, {"$exec.bat", ""}}},
    {.name = "a script that is the bundle through a link",
     .given = {{"b.txt", "-a.c\n"}},
     .arrange = [](testfs::FakeFileSystem& f) { f.add_link("$exec.bat", "b.txt"); },
     .failure = modsplit::Failure::CantCreateScript,
     .err = "Can't open input file\nmodsplit: $exec.bat: would overwrite the bundle\n",
     .left = {{"b.txt", "-a.c\n"}}},
};

// Each case gets its own file system, so counted faults and links do not carry over to the next.
// run() is given the bundle name alone; what differs between cases lies in the files and the
// arranged fault.
TEST(RunSplit, FailsSayingWhichFileAndWhyAndLeavesNothingHalfDone) {
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.name);
    testfs::FakeFileSystem files;
    for (const auto& [path, bytes] : c.given) files.add_file(path, bytes);
    if (c.arrange != nullptr) c.arrange(files);
    Outcome r = run(files, {"b.txt"});
    // Needed before the failure code is read through the pointer-like problem below. As an ASSERT
    // it ends the whole test, so the cases after one that unexpectedly succeeds are not tried.
    ASSERT_TRUE(r.result.problem);
    EXPECT_EQ(r.result.problem->failure, c.failure);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(files.files(), c.left);
  }
}

// Every write of a whole run fails in turn: whichever it is, each module file
// left is complete, and the script is empty.
TEST(RunSplit, AFailureAtAnyWriteLeavesOnlyWholeModules) {
  // d.c with 200000 bytes, and a template that makes the script about 400000 bytes long (four
  // modules use it, each with a line of 100004 bytes), give output that is large enough to need
  // more than one write to a file. Faults can then also fall in the middle of a file and not just
  // at its start.
  const std::string bundle = kBundle + "-d.c\n" + std::string(200000, 'x') + "\n-e.c\ne\n";
  // The loop has no limit because the number of writes is not known here. It ends at the first nth
  // greater than the number the run makes: the fault is then never reached and the run succeeds.
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    testfs::FakeFileSystem files;
    files.add_file("b.txt", bundle);
    files.add_file("crel.bat", std::string(100000, 'c') + " %1\n");
    files.fail_write(nth, ENOSPC);
    Outcome r = run(files, {"b.txt"});
    Files left = files.files();
    if (!r.result.problem) {
      // Five modules need at least five writes, so a success at nth of 5 or less would mean that
      // the fault was not delivered and the rounds before it proved nothing.
      EXPECT_GT(nth, 5);
      break;
    }
    EXPECT_EQ(r.result.problem->failure, modsplit::Failure::CantWriteOutput);
    EXPECT_EQ(left["$exec.bat"], "");
    for (const auto& [path, bytes] : left) {
      if (path == "b.txt" || path == "crel.bat" || path == "$exec.bat") continue;
      // The closing 0x1A is the last byte a module gets and occurs nowhere else in this bundle, so
      // finding it at the end is enough to tell a whole module from one that was cut off.
      EXPECT_TRUE(bytes.ends_with("\x1a")) << path;
    }
  }
}

}  // namespace
