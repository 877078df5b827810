// SPDX-License-Identifier: MIT
// srcfilter writing files, end to end: -i with its backups and a second run
// that changes nothing, the refusals of -d and -i, files that are no text,
// the safe places of a tree, --check, and the modes and owners of what is
// written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;
using testutil::kReason;
using testutil::matches;

// Gives shell text rather than a file name: the tests put other text around it, such as "env -u
// ...", "umask 022 && " or "setpriv ...", so it has to stay usable in the middle of a command
// line.
std::string srcfilter_command() { return testutil::program_command("SRCFILTER", SRCFILTER_PATH); }

// Asks about the program under test, not about the system the test was built for. The tests that
// rest on POSIX modes, limits or names skip themselves when it is true.
bool windows() { return testutil::is_windows_program(srcfilter_command()); }

// Only the first line of the usage text. The expected messages end with it, after the complaint if
// there is one.
const std::string kUsageStart = "Usage: srcfilter [options] [FILE]\r\n";

const std::string kA = "a; // a\r\n";
const std::string kAOut = "a; /* a*/\r\n";
// Filtered twice, its backslash would be doubled twice.
const std::string kS = "s = \"\x95\x5c\x8e\xa6\";\r\n";
// 0x95 0x5C is one Shift_JIS character whose second byte is a backslash, so one more 0x5C goes in
// after it. The character 0x8E 0xA6 has no such byte and stays.
const std::string kSOut = "s = \"\x95\x5c\x5c\x8e\xa6\";\r\n";
// The length is given because a string made from the bare literal would end at the NUL: 6 bytes of
// "int x;", 2 of line end and 3 after it make 11. Nothing here needs filtering, so a forced run
// must give the same 11 bytes back.
const std::string kNul = std::string("int x;\r\n\0\x01\x02", 11);
// A little-endian byte order mark and four characters of two bytes: 2 + 8 = 10. The literal is
// split after \xfe because the "a" that follows is a hex digit and would be read into the escape.
// The text also holds NUL bytes, yet its case expects the UTF-16 message and not the one about a
// binary file.
const std::string kUtf16 = std::string(
    "\xff\xfe"
    "a\0;\0\r\0\n\0",
    10);
const std::string kAfterMark =
    "x; // a\r\n\x1a"
    "int lost;\r\n";
// UTF-8 and EUC-JP sources, whose backslashes Shift_JIS would double.
const std::string kUtf8 = "puts(\"Gr\xc3\xb6\xc3\x9f\\n\");\r\n";
// Read as Shift_JIS, 0x9F, the last byte of the UTF-8 text, is a lead byte and takes the backslash
// of \n as its second byte. That backslash is then doubled, which is the one the warning counts.
const std::string kUtf8Doubled = "puts(\"Gr\xc3\xb6\xc3\x9f\\\\n\");\r\n";
const std::string kEuc = "s = \"\xa4\xe8\\n\";\r\n";
// The same with 0xE8: in EUC-JP it ends the character 0xA4 0xE8, in Shift_JIS it starts one and
// takes the backslash with it.
const std::string kEucDoubled = "s = \"\xa4\xe8\\\\n\";\r\n";

// A link to make before the run: its name, and what it leads to.
struct Link {
  // A name that starts with "hard:" asks for a hard link under the rest of the name; without it
  // the link is symbolic.
  std::string name;
  // For a symbolic link this is stored as written, so it is relative to the directory of the link;
  // for a hard link it is relative to the scratch directory.
  std::string target;
};

// A command line over files in a scratch directory: links are made after
// the files, so a case with links runs only where the program sees them as
// links (not the Windows program under Wine).
struct Case {
  // Shown with a failure through SCOPED_TRACE. A name that starts with "..." carries on from the
  // case above it, so the two should stay together.
  const char* name;
  // Must not be empty, as the test reads the first element. A case for --check has to put it
  // first, because that is where the test looks to choose how standard output is compared. The -q
  // that starts the real command line is not listed.
  std::vector<std::string> args;
  // Paths from the scratch directory to contents; the directories in a path are made as needed. A
  // directory that must exist with nothing of interest in it is given by an empty file, such as
  // victim/.keep.
  Files before;
  std::vector<Link> links;
  // Exact bytes, except that --check cases write their lines with a bare \n.
  std::string out;
  // Compared by a matcher, not byte for byte, so it can hold kReason where the system's own reason
  // for a failure stands.
  std::string err;
  // 0 also covers runs that only warn or find a file already filtered. A refused file makes it 1
  // although the other files are still written. With --check, 1 means that a file needs filtering
  // and 2 that one could not be read.
  int status;
  // The whole tree after the run, so a backup or output that is not listed fails the case.
  // Symbolic links have no entry: lnk.c is missing from its case though it is still there. An
  // entry at a link's place, such as out/a.c, therefore shows that a real file replaced the link.
  Files after;
};

// Works on its own copy, so kTwo stays as it is for the next case. Where both hold a name, the
// bytes from the second win.
Files with(Files files, const Files& more) {
  for (const auto& [name, bytes] : more) files[name] = bytes;
  return files;
}

const Files kTwo = {{"a.c", kA}, {"src/s.c", kS}};

// The strings are copied in when the program starts, in the order of definition in this file, so a
// constant used here has to be defined above. The files after a refusal matter as much as its
// message: with a foreign a.c~ in the way, a.c and a.c~ must keep their bytes while src/s.c is
// still filtered. The unknown option cases are stricter, since there no file may change unless the
// output goes to standard output.
const Case kCases[] = {
    {"-i filters in place, each file beside its backup",
     {"-i", "a.c", "src/s.c"},
     kTwo,
     {},
     "",
     "",
     0,
     {{"a.c", kAOut}, {"a.c~", kA}, {"src/s.c", kSOut}, {"src/s.c~", kS}}},
    {"a second run changes nothing, and says so",
     {"-i", "a.c", "src/s.c"},
     {{"a.c", kAOut}, {"a.c~", kA}, {"src/s.c", kSOut}, {"src/s.c~", kS}},
     {},
     "",
     "srcfilter: a.c: already filtered in place (from a.c~)\r\n"
     "srcfilter: src/s.c: already filtered in place (from src/s.c~)\r\n",
     0,
     {{"a.c", kAOut}, {"a.c~", kA}, {"src/s.c", kSOut}, {"src/s.c~", kS}}},
    {"-o over its own input is in place, and twice changes nothing",
     {"-o", "a.c", "a.c"},
     {{"a.c", kAOut}, {"a.c~", kA}},
     {},
     "",
     "srcfilter: a.c: already filtered in place (from a.c~)\r\n",
     0,
     {{"a.c", kAOut}, {"a.c~", kA}}},
    {"--suffix names the backup",
     {"--suffix=.orig", "-i", "a.c"},
     {{"a.c", kA}},
     {},
     "",
     "",
     0,
     {{"a.c", kAOut}, {"a.c.orig", kA}}},
    {"--no-backup writes in place without one",
     {"--no-backup", "-i", "a.c"},
     {{"a.c", kA}},
     {},
     "",
     "",
     0,
     {{"a.c", kAOut}}},
    {"a backup's name taken by another file: not filtered, that file kept",
     {"-i", "a.c", "src/s.c"},
     with(kTwo, {{"a.c~", "an editor's backup\r\n"}}),
     {},
     "",
     "srcfilter: a.c: not filtered in place: a.c~ is not its backup from srcfilter (--suffix chooses another "
     "name)\r\n",
     1,
     {{"a.c", kA}, {"a.c~", "an editor's backup\r\n"}, {"src/s.c", kSOut}, {"src/s.c~", kS}}},
    {"-i with standard input is refused, the other files filtered",
     {"-i", "-", "a.c"},
     {{"a.c", kA}},
     {},
     "",
     "srcfilter: -: not filtered: standard input has no place to be written back to\r\n",
     1,
     {{"a.c", kAOut}, {"a.c~", kA}}},
    {"-i with no FILE",
     {"-i"},
     {},
     {},
     "",
     "srcfilter: --in-place needs at least one FILE\r\n" + kUsageStart,
     1,
     {}},
    {"-i with -d", {"-i", "-d", "out", "a.c"}, {{"a.c", kA}}, {}, "", kUsageStart, 1, {{"a.c", kA}}},
    {"-i with -o", {"-i", "-o", "b.c", "a.c"}, {{"a.c", kA}}, {}, "", kUsageStart, 1, {{"a.c", kA}}},
    {"-d . never writes in place",
     {"-d", ".", "a.c"},
     {{"a.c", kA}},
     {},
     "",
     "srcfilter: a.c: not filtered: its output is the file itself (-i filters in place)\r\n",
     1,
     {{"a.c", kA}}},
    {"a file that holds a NUL byte is left alone, in place and into a tree",
     {"-i", "bin.c", "a.c"},
     {{"bin.c", kNul}, {"a.c", kA}},
     {},
     "",
     "srcfilter: bin.c: not filtered: it holds a NUL byte (a binary file?)\r\n",
     1,
     {{"bin.c", kNul}, {"a.c", kAOut}, {"a.c~", kA}}},
    {"... and filtered with --force",
     {"-f", "-d", "out", "bin.c"},
     {{"bin.c", kNul}},
     {},
     "",
     "srcfilter: bin.c: warning: the input holds a NUL byte (a binary file?)\r\n",
     0,
     {{"bin.c", kNul}, {"out/bin.c", kNul}}},
    {"UTF-16 text is left alone",
     {"-d", "out", "u.c"},
     {{"u.c", kUtf16}},
     {},
     "",
     "srcfilter: u.c: not filtered: it is UTF-16 text; convert it to UTF-8 or Shift_JIS first\r\n",
     1,
     {{"u.c", kUtf16}}},
    {"-o to a file leaves a binary alone too",
     {"-o", "out.c", "bin.c"},
     {{"bin.c", kNul}},
     {},
     "",
     "srcfilter: bin.c: not filtered: it holds a NUL byte (a binary file?)\r\n",
     1,
     {{"bin.c", kNul}}},
    {"to standard output a binary is filtered, with a warning",
     {"bin.c"},
     {{"bin.c", kNul}},
     {},
     kNul,
     "srcfilter: warning: the input holds a NUL byte (a binary file?)\r\n",
     0,
     {{"bin.c", kNul}}},
    {"in place, text after the 0x1A would be lost: not filtered",
     {"-i", "eof.c"},
     {{"eof.c", kAfterMark}},
     {},
     "",
     "srcfilter: eof.c: not filtered in place: the text after its 0x1A on line 2 would be lost\r\n",
     1,
     {{"eof.c", kAfterMark}}},
    {"... with --force it is, and its backup keeps it",
     {"--force", "-i", "eof.c"},
     {{"eof.c", kAfterMark}},
     {},
     "",
     "srcfilter: eof.c: warning: the input ends at a 0x1A byte on line 2; the bytes after it were not read\r\n",
     0,
     {{"eof.c", "x; /* a*/\r\n"}, {"eof.c~", kAfterMark}}},
    {"into a tree the text after the 0x1A is a warning",
     {"-d", "out", "eof.c"},
     {{"eof.c", kAfterMark}},
     {},
     "",
     "srcfilter: eof.c: warning: the input ends at a 0x1A byte on line 2; the bytes after it were not read\r\n",
     0,
     {{"eof.c", kAfterMark}, {"out/eof.c", "x; /* a*/\r\n"}}},
    {"an operand inside DIR is refused",
     {"-d", "out", "a.c", "out/a.c", "./out/b.c"},
     {{"a.c", kA}, {"out/a.c", "old\r\n"}, {"out/b.c", kA}},
     {},
     "",
     "srcfilter: out/a.c: not filtered: it is inside the output directory\r\n"
     "srcfilter: ./out/b.c: not filtered: it is inside the output directory\r\n",
     1,
     {{"a.c", kA}, {"out/a.c", kAOut}, {"out/b.c", kA}}},
    {"an operand inside DIR that is not there cannot be read",
     {"-d", "out", "out/none.c"},
     {{"out/.keep", ""}},
     {},
     "",
     "Can't read input.\r\nsrcfilter: out/none.c: " + kReason,
     1,
     {{"out/.keep", ""}}},
    {"a DIR of one letter, and directories on the way, are made",
     {"-d", "o", "a.c", "src/s.c"},
     kTwo,
     {},
     "",
     "",
     0,
     with(kTwo, {{"o/a.c", kAOut}, {"o/src/s.c", kSOut}})},
    {"a nested DIR is made from its first part",
     {"-d", "n/e/s/t", "a.c"},
     {{"a.c", kA}},
     {},
     "",
     "",
     0,
     {{"a.c", kA}, {"n/e/s/t/a.c", kAOut}}},
    {"an operand that cannot be read claims no output",
     {"-d", "out", "missing.c", "./missing.c"},
     {},
     {},
     "",
     "Can't read input.\r\nsrcfilter: missing.c: " + kReason +
         "Can't read input.\r\nsrcfilter: ./missing.c: " + kReason,
     1,
     {}},
    {"an unknown option where files are written: nothing is done",
     {"--dry-run", "-i", "a.c"},
     {{"a.c", kA}},
     {},
     "",
     "srcfilter: unknown option '--dry-run'\r\n" + kUsageStart,
     1,
     {{"a.c", kA}}},
    {"... with -d",
     {"-n", "-d", "out", "a.c"},
     {{"a.c", kA}},
     {},
     "",
     "srcfilter: unknown option '-n'\r\n" + kUsageStart,
     1,
     {{"a.c", kA}}},
    {"... with -o",
     {"--dry-run", "--check-only", "-o", "b.c", "a.c"},
     {{"a.c", kA}},
     {},
     "",
     "srcfilter: unknown option '--dry-run'\r\nsrcfilter: unknown option '--check-only'\r\n" + kUsageStart,
     1,
     {{"a.c", kA}}},
    {"... and to standard output a warning",
     {"--dry-run", "a.c"},
     {{"a.c", kA}},
     {},
     kAOut,
     "srcfilter: warning: unknown option '--dry-run' ignored\r\n",
     0,
     {{"a.c", kA}}},
    {"--check names the files that need filtering, and the line of the first change",
     {"--check", "clean.c", "a.c", "b.c"},
     {{"clean.c", "/* c */\r\nint x;\r\n"}, {"a.c", "int x;\r\n" + kA}, {"b.c", "int b = 0b1;\r\n"}},
     {},
     "a.c:2\nb.c:1\n",
     "",
     1,
     {{"clean.c", "/* c */\r\nint x;\r\n"}, {"a.c", "int x;\r\n" + kA}, {"b.c", "int b = 0b1;\r\n"}}},
    {"--check on clean files",
     {"--check", "clean.c"},
     {{"clean.c", "/* c */\nint x;\n"}},
     {},
     "",
     "",
     0,
     {{"clean.c", "/* c */\nint x;\n"}}},
    {"--check on a file that cannot be read",
     {"--check", "missing.c", "a.c"},
     {{"a.c", kA}},
     {},
     "a.c:1\n",
     "Can't read input.\r\nsrcfilter: missing.c: " + kReason,
     2,
     {{"a.c", kA}}},
    {"--check with -i", {"--check", "-i", "a.c"}, {{"a.c", kA}}, {}, "", kUsageStart, 1, {{"a.c", kA}}},
    {"--charset=auto: each file of a mixed tree in its own charset",
     {"--charset=auto", "-d", "out", "u.c", "s.c", "e.c", "a.c"},
     {{"u.c", kUtf8}, {"s.c", kS}, {"e.c", kEuc}, {"a.c", kA}},
     {},
     "",
     "",
     0,
     {{"u.c", kUtf8},
      {"s.c", kS},
      {"e.c", kEuc},
      {"a.c", kA},
      {"out/u.c", kUtf8},
      {"out/s.c", kSOut},
      {"out/e.c", kEuc},
      {"out/a.c", kAOut}}},
    {"without it the warnings of a mixed tree suggest it",
     {"-d", "out", "u.c", "e.c"},
     {{"u.c", kUtf8}, {"e.c", kEuc}},
     {},
     "",
     "srcfilter: u.c: warning: the input reads as UTF-8, but 1 backslash was doubled as Shift_JIS (the first on "
     "line 1); for UTF-8 sources use --charset=auto\r\n"
     "srcfilter: e.c: warning: the input reads as EUC-JP, but 1 backslash was doubled as Shift_JIS (the first on "
     "line 1); for EUC-JP sources use --charset=auto\r\n",
     0,
     {{"u.c", kUtf8}, {"e.c", kEuc}, {"out/u.c", kUtf8Doubled}, {"out/e.c", kEucDoubled}}},
    // Links, as the POSIX program sees them.
    {"a link farm: the output that leads to the input is refused",
     {"-d", "out", "src/s.c"},
     {{"src/s.c", kS}},
     {{"out/src/s.c", "../../src/s.c"}},
     "",
     "srcfilter: src/s.c: not filtered: its output is the file itself (-i filters in place)\r\n",
     1,
     {{"src/s.c", kS}}},
    {"DIR a link to the current directory",
     {"-d", "out", "a.c"},
     {{"a.c", kA}},
     {{"out", "."}},
     "",
     "srcfilter: a.c: not filtered: its output is the file itself (-i filters in place)\r\n",
     1,
     {{"a.c", kA}}},
    {"a link at the output place is replaced, never written through",
     {"-d", "out", "a.c"},
     {{"a.c", kA}, {"out/.keep", ""}},
     {{"out/a.c", "../elsewhere.c"}},
     "",
     "",
     0,
     {{"a.c", kA}, {"out/.keep", ""}, {"out/a.c", kAOut}}},
    {"a link in a directory part under DIR is never followed",
     {"-d", "out", "src/s.c", "a.c"},
     {{"a.c", kA}, {"src/s.c", kS}, {"victim/.keep", ""}},
     {{"out/src", "../victim"}},
     "",
     "srcfilter: src/s.c: not filtered: out/src is a symbolic link, and a link under the output directory is "
     "never followed\r\n",
     1,
     {{"a.c", kA}, {"src/s.c", kS}, {"victim/.keep", ""}, {"out/a.c", kAOut}}},
    {"-i follows a link, and the backup goes beside the file it names",
     {"-i", "lnk.c"},
     {{"src/s.c", kS}},
     {{"lnk.c", "src/s.c"}},
     "",
     "",
     0,
     {{"src/s.c", kSOut}, {"src/s.c~", kS}}},
    {"a stale backup, the file itself under the backup's name, is replaced",
     {"-i", "a.c"},
     {{"a.c", kA}},
     {{"hard:a.c~", "a.c"}},
     "",
     "",
     0,
     {{"a.c", kAOut}, {"a.c~", kA}}},
};

testutil::ProgramResult run_in(const fs::path& dir, const std::vector<std::string>& args) {
  // Both variables are removed for the program, so settings in the shell that runs the tests
  // cannot reach it. The expected results rest on the defaults, such as "~" as the backup suffix
  // and backslashes doubled as Shift_JIS.
  return testutil::run_program("env -u DOSTOOLS_CHARSET -u SIMPLE_BACKUP_SUFFIX " + srcfilter_command(), args,
                               dir);
}

void make_links(const fs::path& dir, const std::vector<Link>& links) {
  for (const Link& link : links) {
    // The prefix is 5 characters long, hence substr(5) below: "hard:a.c~" makes the link a.c~.
    if (link.name.starts_with("hard:")) {
      // The existing file comes first and the new name second. The target has to be there already,
      // which is why the links are made after the files.
      fs::create_hard_link(dir / link.target, dir / link.name.substr(5));
      continue;
    }
    // The directory of the link may hold no file from the case: out/src/s.c needs out/src, which
    // nothing else has made. Where it exists already this does nothing.
    fs::create_directories((dir / link.name).parent_path());
    // The target is not joined to the scratch directory: "../../src/s.c" is followed from out/src
    // and so leads to src/s.c. It need not exist either, and "../elsewhere.c" leads nowhere.
    fs::create_symlink(link.target, dir / link.name);
  }
}

TEST(SrcfilterInPlace, GoldenCommandLines) {
  // One test body runs the whole table, each case in a scratch directory of its own. The checks
  // are EXPECT and not ASSERT, so a failing case does not hide those after it.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    bool symbolic = false;
    // Hard links do not count here, so the case of the stale backup runs with the Windows program
    // too.
    for (const Link& link : c.links) symbolic = symbolic || !link.name.starts_with("hard:");
    // This passes over one case. GTEST_SKIP would return from the test and drop the cases that
    // follow.
    if (symbolic && windows()) continue;
    testutil::ScratchDir dir;
    for (const auto& [name, bytes] : c.before) {
      fs::create_directories((dir.path() / name).parent_path());
      dir.write(name, bytes);
    }
    make_links(dir.path(), c.links);
    // A separate list, so that c.args[0] is still the case's own first argument when --check is
    // looked for below.
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testutil::ProgramResult result = run_in(dir.path(), args);
    EXPECT_EQ(result.status, c.status);
    // What --check names is what it is asked for, with the host's line ends.
    EXPECT_EQ(result.out, c.args[0] == "--check" ? testutil::requested_text(srcfilter_command(), c.out) : c.out);
    // The expected text names a system error only by kReason and the usage only by its first line,
    // so equality would not do.
    EXPECT_TRUE(testutil::matches_message(c.err, result.err, kUsageStart)) << result.err;
    EXPECT_EQ(dir.files(), c.after);
  }
}

// -i takes any name: one with ".." parts, and a whole path.
TEST(SrcfilterInPlace, FiltersFilesByParentAndAbsoluteNames) {
  testutil::ScratchDir dir;
  fs::create_directories(dir.path() / "sub");
  dir.write("up.c", kA);
  dir.write("sub/in.c", kS);
  // The program runs in sub, so "../up.c" climbs out of its working directory. The second name is
  // absolute and does not depend on that directory at all.
  testutil::ProgramResult result = run_in(dir.path() / "sub",
                                          {"-q", "-i", "../up.c", (dir.path() / "sub" / "in.c").string()});
  EXPECT_EQ(result.status, 0) << result.err;
  // The names are relative to the scratch directory again, not to sub. The backup up.c~ must lie
  // beside up.c, not in the directory the program ran in.
  EXPECT_EQ(dir.files(), (Files{{"up.c", kAOut}, {"up.c~", kA}, {"sub/in.c", kSOut}, {"sub/in.c~", kS}}));
}

// The modes of what is written: under DIR the input's, less the creation
// mask, as cp makes a file; in place the file's own, with its owner.
TEST(SrcfilterInPlace, ModesAreNeverMadeWiderAndInPlaceTheOwnerStays) {
  if (windows()) GTEST_SKIP() << "POSIX modes and owners";
  for (unsigned mode : {0600u, 0755u, 0640u}) {
    // The trace prints the mode in decimal: 0600 appears as 384, 0755 as 493 and 0640 as 416.
    SCOPED_TRACE(mode);
    testutil::ScratchDir dir;
    dir.write("a.c", kA);
    // Set explicitly, because the mode a new file gets depends on the creation mask of whoever
    // runs the tests; chmod is not subject to it.
    ASSERT_EQ(chmod((dir.path() / "a.c").c_str(), mode), 0);
    const bool root = geteuid() == 0;
    if (root) {
      // Giving a file away takes root, so the owner is tested only then. The two numbers differ
      // from root's 0 and from each other, so a file left to its creator, or with user and group
      // swapped, is noticed. No such accounts need to exist.
      ASSERT_EQ(chown((dir.path() / "a.c").c_str(), 1000, 1001), 0);
    }
    // The mask is set in the shell that starts the program, so the result does not hang on the
    // caller's. This run comes before the one in place, while a.c still holds the unfiltered text.
    testutil::ProgramResult tree = testutil::run_program("umask 022 && " + srcfilter_command(),
                                                         {"-q", "-d", "out", "a.c"}, dir.path());
    ASSERT_EQ(tree.status, 0) << tree.err;
    testutil::ProgramResult in_place = run_in(dir.path(), {"-q", "-i", "a.c"});
    ASSERT_EQ(in_place.status, 0) << in_place.err;
    // The word struct is needed because the function stat has the same name.
    struct stat out {};
    struct stat file {};
    struct stat backup {};
    // ASSERT stops here if a file is missing; otherwise the zeroed structure would be compared as
    // if it were a mode.
    ASSERT_EQ(stat((dir.path() / "out/a.c").c_str(), &out), 0);
    ASSERT_EQ(stat((dir.path() / "a.c").c_str(), &file), 0);
    ASSERT_EQ(stat((dir.path() / "a.c~").c_str(), &backup), 0);
    // 07777 drops the file type from st_mode. 0777 less the mask 022 is 0755, so an input of 0640
    // must give 0640, and an output made with a default of 0644 fails.
    EXPECT_EQ(out.st_mode & 07777, mode & 0755);
    EXPECT_EQ(file.st_mode & 07777, mode);
    // The backup holds the same text as the file, so for a 0600 file it must not be readable by
    // others either.
    EXPECT_EQ(backup.st_mode & 07777, mode);
    if (root) {
      EXPECT_EQ(file.st_uid, 1000u);
      EXPECT_EQ(file.st_gid, 1001u);
    }
  }
}

// A directory where no file can be made is named as the directory; a DIR
// that cannot be written fails the run before any file is read. Run as a
// user without privileges, to whom the permissions apply.
TEST(SrcfilterInPlace, ADirectoryWhereNoFileCanBeMadeIsNamed) {
  if (windows()) GTEST_SKIP() << "POSIX permissions";
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
  testutil::ScratchDir dir;
  fs::create_directories(dir.path() / "ro");
  fs::create_directories(dir.path() / "out");
  dir.write("ro/f.c", kA);
  dir.write("a.c", kA);
  // Anyone may write the files themselves, so a refusal below can only come from their
  // directories.
  for (const char* name : {"ro/f.c", "a.c"}) ASSERT_EQ(chmod((dir.path() / name).c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  // 0555 lets a user list and enter the directory but not create a name in it. It is set after the
  // files are written, as a test run by an ordinary user could not add them afterwards.
  ASSERT_EQ(chmod((dir.path() / "ro").c_str(), 0555), 0);
  ASSERT_EQ(chmod((dir.path() / "out").c_str(), 0555), 0);
  // Permission bits do not hold root back, so the program runs under another user and group.
  // Clearing the supplementary groups keeps it from gaining access through one inherited from the
  // caller.
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups " + srcfilter_command();
  // Input and output are the same file, so this is filtering in place. The message must name ro,
  // where the new file cannot be made, although ro/f.c itself is writable.
  testutil::ProgramResult single = testutil::run_program(nobody, {"-q", "-o", "ro/f.c", "ro/f.c"}, dir.path());
  EXPECT_EQ(single.status, 1);
  EXPECT_EQ(single.err, "Can't write output.\r\nsrcfilter: ro: cannot create a file here: Permission denied\r\n");
  testutil::ProgramResult tree = testutil::run_program(nobody, {"-q", "-d", "out", "a.c", "ro/f.c"}, dir.path());
  EXPECT_EQ(tree.status, 1);
  // One message for two operands: the run ends at the directory and does not repeat the complaint
  // for each file.
  EXPECT_EQ(tree.err, "Can't write output.\r\nsrcfilter: out: cannot create a file here: Permission denied\r\n");
  EXPECT_EQ(dir.read("ro/f.c"), kA);
  EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
}

// A name that holds a line end or a control byte is quoted, as the GNU
// tools quote it, so that a message stays one line.
TEST(SrcfilterInPlace, NamesWithControlBytesAreQuotedInMessages) {
  if (windows()) GTEST_SKIP() << "names with a line end";
  testutil::ScratchDir dir;
  // Neither file exists, which is enough to get each name into a message.
  testutil::ProgramResult result = run_in(dir.path(), {"-q", "-i", "new\nline.c", "tab\there.c"});
  EXPECT_EQ(result.status, 1);
  // With the C++ escapes removed the first name reads 'new'$'\n''line.c': three quoted pieces that
  // a shell such as bash joins back into the real name.
  EXPECT_TRUE(matches("Can't read input.\r\nsrcfilter: 'new'$'\\n''line.c': " + kReason +
                          "Can't read input.\r\nsrcfilter: 'tab'$'\\t''here.c': " + kReason,
                      result.err))
      << result.err;
}

// With few descriptors the jobs are fewer, and every file is filtered.
TEST(SrcfilterInPlace, AFewDescriptorsFilterEveryFileFewerAtOnce) {
  if (windows()) GTEST_SKIP() << "POSIX limits";
  testutil::ScratchDir dir;
  std::string names;
  for (int k = 0; k < 40; ++k) {
    dir.write("f" + std::to_string(k) + ".c", kA);
    // Each name brings its own leading space, so the list can be added straight after "-d out" and
    // "-i" below. The names hold nothing that needs shell quoting.
    names += " f" + std::to_string(k) + ".c";
  }
  // The limit is set in the shell and inherited by both runs. Eight jobs with an input and an
  // output open each would take 16 descriptors, and the three standard streams make it 19, more
  // than the 16 allowed. The tree is written first, since -i then changes the inputs.
  const std::string command = "cd " + testutil::shell_quote(dir.path().string()) + " && ulimit -n 16 && " +
                              srcfilter_command() + " -q -j 8 -d out" + names + " && " + srcfilter_command() +
                              " -q -j 8 -i" + names;
  // The parts are joined by &&, so 0 means that the directory change, the limit and both runs
  // succeeded.
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (int k = 0; k < 40; ++k) {
    // Each file is read by name, so one that was dropped for want of descriptors shows up with its
    // number.
    EXPECT_EQ(dir.read("out/f" + std::to_string(k) + ".c"), kAOut) << k;
    EXPECT_EQ(dir.read("f" + std::to_string(k) + ".c"), kAOut) << k;
  }
}

}  // namespace
