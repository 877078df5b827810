// SPDX-License-Identifier: MIT
// srcfilter -d over many files in one run, end to end: where each file goes,
// what is refused, the messages in operand order whatever the jobs, each file
// exactly as a run on it alone gives it, and what a signal or a full disk
// part way leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "model.h"
#include "test_util.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Files = std::map<std::string, std::string>;

std::string srcfilter_command() { return testutil::program_command("SRCFILTER", SRCFILTER_PATH); }

const std::string kBanner =
    "Quelvo ver 1.12PP   (pre-processer)\r\n"
    "C source pre-pass: line comments, binary constants, Shift_JIS backslashes.\r\n";
const std::string kUsageStart = "Usage: srcfilter [options] [FILE]\r\n";
// In a run on many files the note names its file too.
const std::string kOpen2NestNote =
    "srcfilter: open2.c: note: comments nest, so each \"/*\" inside a comment needs its own \"*/\"; with "
    "--no-nest "
    "a comment ends at its first \"*/\"\r\n";
const std::string kNestNote =
    "srcfilter: note: comments nest, so each \"/*\" inside a comment needs its own \"*/\"; with --no-nest a "
    "comment ends at its first \"*/\"\r\n";

using testutil::kReason;
using testutil::matches;

// Writes every file, with the directories on its way.
void write_tree(const testutil::ScratchDir& dir, const Files& files) {
  for (const auto& [name, bytes] : files) {
    fs::create_directories((dir.path() / name).parent_path());
    dir.write(name, bytes);
  }
}

testutil::ProgramResult run_in(const testutil::ScratchDir& dir, const std::vector<std::string>& args) {
  return testutil::run_program("env -u DOSTOOLS_CHARSET " + srcfilter_command(), args, dir.path());
}

const std::string kA = "a; // a\r\n";
const std::string kAOut = "a; /* a*/\r\n";
const std::string kB = "b = 0b101;\n";
const std::string kBOut = "b = 0x05;\r\n";
const std::string kC = "/* c */ s = \"\x95\x5c\";\r\n";
const std::string kCOut = "/* c */  s = \"\x95\x5c\x5c\";\r\n";
const std::string kOpen = "x;\r\n/* open\r\n";

const Files kTree = {{"a.c", kA}, {"src/b.c", kB}, {"src/sub/c.h", kC}};

// A command line over files in a scratch directory: the files before, the
// standard error, the status and every file after.
struct TreeCase {
  const char* name;
  std::vector<std::string> args;
  Files before;
  std::string err;
  int status;
  Files after;
};

Files with(Files files, const Files& more) {
  for (const auto& [name, bytes] : more) files[name] = bytes;
  return files;
}

const TreeCase kTreeCases[] = {
    {"backslashes in the names separate directories, as in a generated $exec.bat",
     {"-q", "-d", "out", "src\\b.c", "src\\sub\\c.h"},
     kTree,
     "",
     0,
     with(kTree, {{"out/src/b.c", kBOut}, {"out/src/sub/c.h", kCOut}})},
    {"a small tree with subdirectories, the names as given and spelt otherwise",
     {"-q", "-d", "out", "a.c", "./src/b.c", "src//sub/./c.h"},
     kTree,
     "",
     0,
     with(kTree, {{"out/a.c", kAOut}, {"out/src/b.c", kBOut}, {"out/src/sub/c.h", kCOut}})},
    {"the long options, and a DIR that already holds files",
     {"--quiet", "--output-dir=out/", "--jobs=2", "src/b.c", "a.c"},
     with(kTree, {{"out/a.c", "old\r\n"}, {"out/other.c", "kept\r\n"}}),
     "",
     0,
     with(kTree, {{"out/a.c", kAOut}, {"out/other.c", "kept\r\n"}, {"out/src/b.c", kBOut}})},
    {"the banner once per run",
     {"-d", "out", "a.c", "src/b.c"},
     kTree,
     kBanner,
     0,
     with(kTree, {{"out/a.c", kAOut}, {"out/src/b.c", kBOut}})},
    {"-d . never writes in place: each output is its own input",
     {"-q", "-d", ".", "a.c", "src/b.c", "./src/sub/c.h"},
     kTree,
     "srcfilter: a.c: not filtered: its output is the file itself (-i filters in place)\r\n"
     "srcfilter: src/b.c: not filtered: its output is the file itself (-i filters in place)\r\n"
     "srcfilter: ./src/sub/c.h: not filtered: its output is the file itself (-i filters in place)\r\n",
     1,
     kTree},
    {"-i filters in place, each file beside its backup",
     {"-q", "-i", "a.c", "src/b.c", "./src/sub/c.h"},
     kTree,
     "",
     0,
     {{"a.c", kAOut},
      {"a.c~", kA},
      {"src/b.c", kBOut},
      {"src/b.c~", kB},
      {"src/sub/c.h", kCOut},
      {"src/sub/c.h~", kC}}},
    {"a comment left open names its file",
     {"-d", "out", "open.c", "a.c", "open2.c"},
     {{"a.c", kA}, {"open.c", kOpen}, {"open2.c", "\n\n/* /* */"}},
     // The note follows only a comment that holds an inner "/*".
     kBanner + "srcfilter: open.c: warning: comment opened on line 2 is not closed\r\n" +
         "srcfilter: open2.c: warning: comment opened on line 3 is not closed\r\n" + kOpen2NestNote,
     0,
     {{"a.c", kA},
      {"open.c", kOpen},
      {"open2.c", "\n\n/* /* */"},
      {"out/a.c", kAOut},
      {"out/open.c", kOpen},
      {"out/open2.c", "\r\n\r\n/* /* */"}}},
    {"without nesting the warning has no note",
     {"-q", "--no-nest", "-d", "out", "open.c"},
     {{"open.c", kOpen}},
     "srcfilter: open.c: warning: comment opened on line 2 is not closed\r\n",
     0,
     {{"open.c", kOpen}, {"out/open.c", kOpen}}},
    {"a .. part, standard input and a name given twice are refused, the other files written",
     {"-q", "-d", "out", "a.c", "../x.c", "src/b.c", "src/../a.c", "-", "./a.c", "src//b.c"},
     kTree,
     "srcfilter: ../x.c: not filtered: a '..' part leads out of the output directory\r\n"
     "srcfilter: src/../a.c: not filtered: a '..' part leads out of the output directory\r\n"
     "srcfilter: -: not filtered: standard input has no name in the output directory\r\n"
     "srcfilter: ./a.c: not filtered: 'a.c' names the same output\r\n"
     "srcfilter: src//b.c: not filtered: 'src/b.c' names the same output\r\n",
     1,
     with(kTree, {{"out/a.c", kAOut}, {"out/src/b.c", kBOut}})},
    {"a missing file among good ones",
     {"-q", "-d", "out", "a.c", "missing.c", "src/b.c"},
     kTree,
     "Can't read input.\r\nsrcfilter: missing.c: No such file or directory\r\n",
     1,
     with(kTree, {{"out/a.c", kAOut}, {"out/src/b.c", kBOut}})},
    {"a directory as FILE makes nothing under DIR",
     {"-q", "-d", "out", "src", "a.c"},
     kTree,
     "Can't read input.\r\nsrcfilter: src: " + kReason,
     1,
     with(kTree, {{"out/a.c", kAOut}})},
    {"a DIR that cannot be made is said once, and no file is read",
     {"-q", "-d", "f.c", "a.c", "src/b.c"},
     with(kTree, {{"f.c", "a file\r\n"}}),
     "Can't write output.\r\nsrcfilter: f.c: " + kReason,
     1,
     with(kTree, {{"f.c", "a file\r\n"}})},
    {"several operands without -d write nothing",
     {"-q", "a.c", "src/b.c", "src/sub/c.h"},
     kTree,
     "srcfilter: more than one input file needs --output-dir\r\n" + kUsageStart,
     1,
     kTree},
    {"-d with -o", {"-q", "-d", "out", "-o", "x.c", "a.c"}, kTree, kUsageStart, 1, kTree},
    {"-d with no FILE",
     {"-q", "-d", "out"},
     kTree,
     "srcfilter: --output-dir needs at least one FILE\r\n" + kUsageStart,
     1,
     kTree},
    {"-j takes a number from 1 up",
     {"-q", "-j", "0", "-d", "out", "a.c"},
     kTree,
     "srcfilter: invalid number of jobs '0'\r\n" + kUsageStart,
     1,
     kTree},
    {"after -- a FILE may begin with -",
     {"-q", "-d", "out", "--", "-a.c", "a.c"},
     {{"-a.c", kA}, {"a.c", kB}},
     "",
     0,
     {{"-a.c", kA}, {"a.c", kB}, {"out/-a.c", kAOut}, {"out/a.c", kBOut}}},
    {"--out is still --output", {"-q", "--out", "x.c", "a.c"}, kTree, "", 0, with(kTree, {{"x.c", kAOut}})},
};

TEST(SrcfilterTree, GoldenCommandLines) {
  for (const TreeCase& c : kTreeCases) {
    SCOPED_TRACE(c.name);
    testutil::ScratchDir dir;
    write_tree(dir, c.before);
    testutil::ProgramResult result = run_in(dir, c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(testutil::matches_message(c.err, result.err, kUsageStart)) << result.err;
    EXPECT_EQ(dir.files(), c.after);
  }
}

TEST(SrcfilterTree, TheHelpSaysTheTreeOptions) {
  testutil::ScratchDir dir;
  testutil::ProgramResult help = testutil::run_program(srcfilter_command(), {"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  for (const char* text :
       {"srcfilter [options] -d DIR FILE...", "srcfilter [options] -i FILE...", "-d, --output-dir=DIR",
        "-j, --jobs=N", "leading / and", "never in place", "a FILE with a .. part, -, inside DIR, or",
        "-i, --in-place", "--suffix=SUFFIX", "--no-backup", "-f, --force", "--check"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
}

// The same tree, failures and warnings among the files, at one job and at
// eight: the same files and, in operand order, the same messages.
TEST(SrcfilterTree, OneJobAndEightGiveTheSameFilesAndMessages) {
  Files tree;
  std::vector<std::string> operands;
  for (int k = 0; k < 60; ++k) {
    std::string name = "d" + std::to_string(k % 4) + "/s" + std::to_string(k % 3) + "/f" + std::to_string(k) +
                       ".c";
    std::string text = "int f" + std::to_string(k) + "; // " + std::string(static_cast<std::size_t>(k) * 97, 'x') +
                       "\r\n" + (k % 7 == 0 ? "/* left open\r\n" : "");
    tree[name] = text;
    operands.push_back(k % 5 == 0 ? "./" + name : name);
    if (k % 13 == 0) operands.push_back("missing" + std::to_string(k) + ".c");
    if (k % 17 == 0) operands.push_back("../up.c");
  }
  std::map<std::string, Files> outputs;
  std::map<std::string, std::string> errs;
  for (std::string jobs : {"1", "8"}) {
    testutil::ScratchDir dir;
    write_tree(dir, tree);
    std::vector<std::string> args = {"-j", jobs, "-d", "out"};
    args.insert(args.end(), operands.begin(), operands.end());
    testutil::ProgramResult result = run_in(dir, args);
    EXPECT_EQ(result.status, 1);
    for (const auto& [name, bytes] : dir.files()) {
      if (name.starts_with("out/")) outputs[jobs][name] = bytes;
    }
    errs[jobs] = result.err;
  }
  EXPECT_EQ(outputs["1"].size(), tree.size());
  EXPECT_EQ(outputs["1"], outputs["8"]);
  EXPECT_EQ(errs["1"], errs["8"]);
  EXPECT_TRUE(errs["1"].starts_with(kBanner + "srcfilter: ./d0/s0/f0.c: warning: comment opened on line 2"))
      << errs["1"];
  EXPECT_NE(errs["1"].find("Can't read input.\r\nsrcfilter: missing13.c: No such file or directory\r\n"
                           "srcfilter: d2/s2/f14.c: warning"),
            std::string::npos)
      << errs["1"];
}

// In place, a link to another operand and a directory reached through a
// link name files that other operands name already: each is filtered once
// (a Shift_JIS backslash doubled twice would break its string), the same at
// one job and at eight, and each second name says so. Two hard links are two
// files, each filtered, as an editor saving in place makes them.
TEST(SrcfilterTree, ASecondNameOfOneFileIsFilteredOnce) {
  if (testutil::is_windows_program(srcfilter_command())) GTEST_SKIP() << "POSIX links";
  for (std::string jobs : {"1", "8"}) {
    SCOPED_TRACE("-j " + jobs);
    testutil::ScratchDir dir;
    write_tree(dir, {{"t.c", kC}, {"d1/x.c", kC}, {"h.c", kC}});
    fs::create_symlink("t.c", dir.path() / "l.c");
    fs::create_directory_symlink("d1", dir.path() / "d2");
    fs::create_hard_link(dir.path() / "h.c", dir.path() / "g.c");
    testutil::ProgramResult result = run_in(
        dir, {"-q", "-j", jobs, "-i", "t.c", "l.c", "d2/x.c", "d1/x.c", "h.c", "g.c"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "srcfilter: l.c: filtered once, as 't.c'\r\n"
              "srcfilter: d1/x.c: filtered once, as 'd2/x.c'\r\n");
    EXPECT_EQ(dir.files(), (Files{{"t.c", kCOut},
                                  {"t.c~", kC},
                                  {"d1/x.c", kCOut},
                                  {"d1/x.c~", kC},
                                  {"h.c", kCOut},
                                  {"h.c~", kC},
                                  {"g.c", kCOut},
                                  {"g.c~", kC}}));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "l.c"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "d2"));
  }
}

// A FIFO filtered onto itself would wait for ever: the program would hold it
// open for writing, so its own read would never meet the end. -o on it fails
// at once, and -i leaves it alone, filtering the other files.
TEST(SrcfilterTree, AFifoIsNotFilteredOntoItself) {
  if (testutil::is_windows_program(srcfilter_command())) GTEST_SKIP() << "POSIX FIFOs";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-i", "a.c", "p.c"}, "srcfilter: p.c: not filtered in place: it is a FIFO\r\n"},
      {{"-o", "p.c", "p.c"}, "Can't write output.\r\nsrcfilter: p.c: " + kReason},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    testutil::ScratchDir dir;
    dir.write("a.c", kA);
    ASSERT_EQ(mkfifo((dir.path() / "p.c").c_str(), 0600), 0);
    std::string command = "cd " + testutil::shell_quote(dir.path().string()) +
                          " && { timeout 10 sh -c 'printf \"x; // y\\n\" > p.c' & } && timeout 10 " +
                          srcfilter_command() + " -q";
    for (const std::string& arg : c.args) command += " " + arg;
    command += " 2>err; echo $? > status";
    std::system(command.c_str());
    EXPECT_EQ(dir.read("status"), "1\n");
    EXPECT_TRUE(matches(c.err, dir.read("err"))) << dir.read("err");
    EXPECT_EQ(dir.read("a.c"), c.args[0] == "-i" ? kAOut : kA);
    EXPECT_EQ(fs::status(dir.path() / "p.c").type(), fs::file_type::fifo);
  }
}

// Files and directories that the jobs make at once take the mode that the
// process's creation mask gives, each of them: the mask is read once, before
// any job starts, not set and put back by each job in turn.
TEST(SrcfilterTree, EveryFileAndDirectoryOfManyJobsTakesTheCreationMask) {
  if (testutil::is_windows_program(srcfilter_command())) GTEST_SKIP() << "POSIX file modes";
  testutil::ScratchDir dir;
  Files tree;
  std::vector<std::string> args = {"-q", "-j", "8", "-d", "out"};
  for (int k = 0; k < 2000; ++k) {
    std::string name = "d" + std::to_string(k % 40) + "/f" + std::to_string(k) + ".c";
    tree[name] = "int f; // " + std::to_string(k) + "\r\n";
    args.push_back(name);
  }
  write_tree(dir, tree);
  const mode_t was = umask(027);
  testutil::ProgramResult result = run_in(dir, args);
  umask(was);
  ASSERT_EQ(result.status, 0) << result.err;
  std::map<unsigned, int> file_modes;
  std::map<unsigned, int> directory_modes;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path() / "out")) {
    struct stat info {};
    ASSERT_EQ(lstat(entry.path().c_str(), &info), 0) << entry.path();
    ++(S_ISDIR(info.st_mode) ? directory_modes : file_modes)[info.st_mode & 07777];
  }
  EXPECT_EQ(file_modes, (std::map<unsigned, int>{{0640, 2000}}));
  EXPECT_EQ(directory_modes, (std::map<unsigned, int>{{0750, 40}}));
}

// Pieces that matter to the filter and the streams, as the differential test
// of the filter has them: comments left open, Shift_JIS pairs and bytes near
// their ranges, binary constants, literals, CR alone and before LF, the end
// mark.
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
    "0B1",
    "0b101",
    "01",
    "x",
    " ",
    "\x81",
    "\x95",
    "\x95\x5c",
    "\xfc\x5c",
    "\xe0",
    "\xa0",
    "\x80",
    "#include \"\x95\x5c.h\"\n",
    "1'000",
    "abcdefgh",
    "/* a /* b */",
    "int x; // c\r\n",
};

std::string random_text(std::mt19937& random, std::size_t pieces) {
  std::string text;
  std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
  for (std::size_t k = 0; k < pieces; ++k) text += kPieces[pick(random)];
  return text;
}

// A tree run gives each file the bytes, and the warning, of a run on that
// file alone, and the model's bytes; in every charset, with and without
// nesting, small files and files of several blocks.
TEST(SrcfilterTree, EachFileAsARunOnItAlone) {
  std::mt19937 random(2025);
  struct Setting {
    std::string charset;
    bool nest;
  } settings[] = {{"shift_jis", true}, {"utf-8", false}, {"single-byte", true}, {"shift_jis", false}};
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.charset + (setting.nest ? " nesting" : " not nesting"));
    testutil::ScratchDir dir;
    Files tree;
    std::vector<std::string> operands;
    for (int k = 0; k < 16; ++k) {
      std::string name = "t" + std::to_string(k % 3) + (k % 2 ? "/deep/" : "/") + "f" + std::to_string(k) + ".c";
      // One in eight of more than two blocks of 128 KiB.
      std::size_t pieces = k % 8 == 3 ? 60000 : std::uniform_int_distribution<std::size_t>(0, 300)(random);
      tree[name] = random_text(random, pieces);
      operands.push_back(name);
    }
    write_tree(dir, tree);
    std::vector<std::string> options = {"--charset=" + setting.charset};
    if (!setting.nest) options.push_back("--no-nest");
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-j", "4", "-d", "out"});
    args.insert(args.end(), operands.begin(), operands.end());
    testutil::ProgramResult tree_run = run_in(dir, args);
    EXPECT_EQ(tree_run.status, 0) << tree_run.err;

    std::string expected_err = kBanner;
    for (const std::string& name : operands) {
      std::vector<std::string> alone_args = options;
      alone_args.insert(alone_args.end(), {"-q", name});
      testutil::ProgramResult alone = run_in(dir, alone_args);
      EXPECT_EQ(alone.status, 0) << name;
      EXPECT_EQ(dir.read("out/" + name), alone.out) << name;
      const model::Result modelled = model::run(
          model::decode(tree[name]), {.nest = setting.nest, .shift_jis = setting.charset == "shift_jis"});
      EXPECT_EQ(alone.out, model::encode(modelled.out)) << name;
      // The warnings of a run alone, each with the file's name, and so the
      // note after a comment left open.
      for (std::size_t at = 0; at < alone.err.size();) {
        std::size_t end = alone.err.find("\r\n", at);
        end = end == std::string::npos ? alone.err.size() : end + 2;
        std::string line = alone.err.substr(at, end - at);
        for (const std::string said : {"srcfilter: warning: ", "srcfilter: note: "}) {
          if (line.starts_with(said))
            line = "srcfilter: " + name + ": " + line.substr(std::string_view("srcfilter: ").size());
        }
        expected_err += line;
        at = end;
      }
    }
    EXPECT_EQ(tree_run.err, expected_err);
  }
}

// The names of the temporary files left anywhere below `root`.
std::vector<std::string> temporary_files(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().filename().string().starts_with(".srcfilter-")) found.push_back(entry.path().string());
  }
  return found;
}

using testutil::wait_for;

// One operand is a FIFO that the test writes part of and then holds open,
// so the run waits inside that file while the signal comes: the file being
// written is removed, the files finished stay whole, and the program ends by
// the signal. At one job the files before the FIFO are done and none after
// it is begun; at four, every file that is there is whole.
TEST(SrcfilterTree, ASignalMidTreeLeavesNoTemporaryFileAndEachFinishedFileWhole) {
  if (testutil::is_windows_program(srcfilter_command())) GTEST_SKIP() << "POSIX signals and FIFOs";
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer holds a signal back while the program waits in a read";
#endif
  std::string big;
  while (big.size() < (std::size_t{3} << 20)) big += kA;
  std::string big_out;
  while (big_out.size() < (std::size_t{3} << 20) * kAOut.size() / kA.size()) big_out += kAOut;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (std::string jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + ", -j " + jobs);
      testutil::ScratchDir dir;
      Files before = {{"a.c", kA}, {"s/b.c", kB}, {"s/c.c", kC}, {"s/big1.c", big}, {"big2.c", big}};
      const Files filtered = {{"out/a.c", kAOut},
                              {"out/s/b.c", kBOut},
                              {"out/s/c.c", kCOut},
                              {"out/s/big1.c", big_out},
                              {"out/big2.c", big_out}};
      write_tree(dir, before);
      const fs::path fifo = dir.path() / "s" / "p.c";
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      std::string command = "cd " + testutil::shell_quote(dir.path().string()) + " && exec " +
                            srcfilter_command() + " -q -j " + jobs +
                            " -d out a.c s/b.c s/p.c s/big1.c s/c.c big2.c </dev/null 2>err";
      const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
      pid_t pid = -1;
      ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
      int writer = -1;
      ASSERT_TRUE(wait_for([&] { return (writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
      ASSERT_EQ(write(writer, kA.data(), kA.size()), static_cast<ssize_t>(kA.size()));
      // The FIFO's output is being written.
      EXPECT_TRUE(wait_for([&] {
        return fs::exists(dir.path() / "out" / "s") && !temporary_files(dir.path() / "out" / "s").empty();
      }));
      ASSERT_EQ(kill(pid, signal), 0);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      close(writer);
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
      EXPECT_EQ(WTERMSIG(status), signal);
      EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
      EXPECT_EQ(dir.read("err"), "");
      Files outputs;
      for (const auto& [name, bytes] : dir.files()) {
        if (name.starts_with("out/")) outputs[name] = bytes;
      }
      EXPECT_EQ(outputs.count("out/s/p.c"), 0u);
      if (jobs == "1") {
        EXPECT_EQ(outputs, (Files{{"out/a.c", kAOut}, {"out/s/b.c", kBOut}}));
      } else {
        for (const auto& [name, bytes] : outputs) {
          ASSERT_EQ(filtered.count(name), 1u) << name;
          EXPECT_TRUE(bytes == filtered.at(name)) << name << " is whole";
        }
      }
    }
  }
}

// A signal while many jobs make their files, all on one processor, so that
// the handler's thread shares it with the jobs: those that go on meanwhile
// have their files refused or removed under them, and none of that is
// reported. The run ends silent, by the signal, and each file is whole or
// absent. A FIFO that nothing writes keeps one job, and so the run, going.
TEST(SrcfilterTree, ASignalAmongManyJobsEndsTheRunSilently) {
  if (testutil::is_windows_program(srcfilter_command())) GTEST_SKIP() << "POSIX signals and FIFOs";
  testutil::ScratchDir dir;
  std::string operands;
  for (int k = 0; k < 2000; ++k) {
    std::string name = "d" + std::to_string(k % 40) + "/f" + std::to_string(k) + ".c";
    fs::create_directories((dir.path() / name).parent_path());
    dir.write(name, kA);
    operands += " " + name;
  }
  ASSERT_EQ(mkfifo((dir.path() / "p.c").c_str(), 0600), 0);
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&one) == 0; ++cpu) {
    if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &one);
  }
  const std::string command = "cd " + testutil::shell_quote(dir.path().string()) + " && exec " +
                              srcfilter_command() + " -q -j 8 -d out" + operands + " p.c </dev/null 2>err";
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all(dir.path() / "out");
    // The program, and each of its threads, runs where this thread does.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ);
    sched_setaffinity(0, sizeof all, &all);
    ASSERT_EQ(spawned, 0);
    EXPECT_TRUE(wait_for([&] { return fs::exists(dir.path() / "out"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(10 + 10 * round));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(dir.read("err"), "");
    EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
    for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "out")) {
      if (entry.is_regular_file()) {
        ASSERT_EQ(testutil::read_file(entry.path()), kAOut) << entry.path();
      }
    }
  }
}

// Standard error a pipe that nothing reads: the first message ends the run
// by SIGPIPE, as in any program, while other jobs are writing their files,
// and those are removed as for any other signal. Every other operand is a
// file with a warning to say, and between them are files large enough to
// be under way then.
TEST(SrcfilterTree, AMessageThatNothingReadsEndsTheRunWithoutATemporaryFile) {
  if (testutil::is_windows_program(srcfilter_command())) GTEST_SKIP() << "POSIX signals";
  testutil::ScratchDir dir;
  std::string big;
  std::string big_out;
  while (big.size() < (std::size_t{256} << 10)) {
    big += kA;
    big_out += kAOut;
  }
  std::string operands;
  for (int k = 0; k < 100; ++k) {
    std::string n = std::to_string(k);
    dir.write("w" + n + ".c", kOpen);
    dir.write("b" + n + ".c", big);
    operands += " w" + n + ".c b" + n + ".c";
  }
  const std::string command = "cd " + testutil::shell_quote(dir.path().string()) + " && exec " +
                              srcfilter_command() + " -q -j 8 -d out" + operands + " </dev/null";
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all(dir.path() / "out");
    int unread[2];
    ASSERT_EQ(pipe(unread), 0);
    close(unread[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, unread[1], 2);
    posix_spawn_file_actions_addclose(&actions, unread[1]);
    // A SIGPIPE that the test runs with ignored would be ignored by the program too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(unread[1]);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
    // What was written before the signal is whole.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "out")) {
      const bool is_big = entry.path().filename().string().starts_with("b");
      // A comment left open changes no byte.
      EXPECT_TRUE(testutil::read_file(entry.path()) == (is_big ? big_out : kOpen)) << entry.path();
    }
  }
}

// Past the size limit the files that it hits fail, with their names, and
// leave nothing; the others are written, and the run ends with status 1.
TEST(SrcfilterTree, AFileSizeLimitFailsOnlyTheFilesItHits) {
  if (testutil::is_windows_program(srcfilter_command())) GTEST_SKIP() << "POSIX limits";
  std::string big;
  while (big.size() < (std::size_t{2} << 20)) big += kA;
  for (std::string jobs : {"1", "3"}) {
    SCOPED_TRACE("-j " + jobs);
    testutil::ScratchDir dir;
    const Files before = {{"a.c", kA}, {"s/big1.c", big}, {"s/b.c", kB}, {"big2.c", big}, {"c.c", kC}};
    write_tree(dir, before);
    std::string command = "cd " + testutil::shell_quote(dir.path().string()) + " && ulimit -f 1024; " +
                          srcfilter_command() + " -q -j " + jobs +
                          " -d out a.c s/big1.c s/b.c big2.c c.c 2>err; echo $? > status";
    std::system(command.c_str());
    EXPECT_EQ(dir.read("status"), "1\n");
    EXPECT_EQ(dir.read("err"),
              "Can't write output.\r\nsrcfilter: out/s/big1.c: File too large\r\n"
              "Can't write output.\r\nsrcfilter: out/big2.c: File too large\r\n");
    EXPECT_EQ(dir.files(), with(before, {{"out/a.c", kAOut},
                                         {"out/s/b.c", kBOut},
                                         {"out/c.c", kCOut},
                                         {"err", dir.read("err")},
                                         {"status", "1\n"}}));
  }
}

// Out of memory, wherever it happens in a tree run, no file is begun after,
// the files done are whole, no temporary file stays, and the run ends with
// "No enough memory." and status 1; it never aborts. Run under limits on the
// address space just below the least that the whole run needs, at one job
// and at three (where a thread may not be had).
TEST(SrcfilterTree, OutOfMemoryEndsTheRunWithTheFilesDoneWhole) {
  if (std::getenv("SRCFILTER") != nullptr) GTEST_SKIP() << "runs only the program built here";
  if (testutil::under_emulator()) GTEST_SKIP() << "the program runs under an emulator";
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot start under a limit on the address space";
#endif
  const std::string plain = testutil::program_command("SRCFILTER_PLAIN", SRCFILTER_PLAIN_PATH);
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "int f" + std::to_string(i) + "(void); // declared\n";
  text += "unsigned mask = 0b1010;\n";
  Files before;
  std::vector<std::string> operands;
  for (int k = 0; k < 6; ++k) {
    std::string name = "d" + std::to_string(k % 2) + "/f" + std::to_string(k) + ".c";
    before[name] = text + std::string(static_cast<std::size_t>(k), 'x');
    operands.push_back(name);
  }
  for (std::string jobs : {"1", "3"}) {
    SCOPED_TRACE("-j " + jobs);
    testutil::ScratchDir dir;
    write_tree(dir, before);
    std::vector<std::string> args = {"-j", jobs, "-d", "out"};
    args.insert(args.end(), operands.begin(), operands.end());
    auto run_under = [&](long kib) {
      std::filesystem::remove_all(dir.path() / "out");
      return testutil::run_program("ulimit -v " + std::to_string(kib) + " && exec " + plain, args, dir.path());
    };
    testutil::ProgramResult full = run_under(1024 * 1024);
    ASSERT_EQ(full.status, 0) << full.err;
    Files filtered;
    for (const auto& [name, bytes] : dir.files()) {
      if (name.starts_with("out/")) filtered[name] = bytes;
    }
    // The least limit under which the whole run succeeds, to 16 KiB.
    long low = 256;
    long high = 1024 * 1024;
    while (high - low > 16) {
      long middle = (low + high) / 2;
      (run_under(middle).status == 0 ? high : low) = middle;
    }
    int out_of_memory = 0;
    for (long kib = high; kib > high - 2048 && kib > 0; kib -= 16) {
      testutil::ProgramResult r = run_under(kib);
      if (!r.err.starts_with("Quelvo ver")) continue;  // the limit did not let it start
      SCOPED_TRACE("limit " + std::to_string(kib) + " KiB");
      ASSERT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << ": " << r.err;
      EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
      for (const auto& [name, bytes] : dir.files()) {
        if (name.starts_with("out/")) {
          EXPECT_EQ(bytes, filtered[name]) << name;
        }
      }
      if (r.status == 1) {
        EXPECT_TRUE(r.err.ends_with("No enough memory.\r\n")) << r.err;
        ++out_of_memory;
      }
    }
    EXPECT_GT(out_of_memory, 0) << "no limit ran the program out of memory";
  }
}

// Runs srcfilter in `dir` with standard error on a terminal of its own,
// while the test keeps the FIFO `fifo` open, empty, for a second and a half:
// the run is still going after a second. Returns what the terminal got.
std::string run_on_a_terminal(const testutil::ScratchDir& dir, const std::string& args, const fs::path& fifo) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  EXPECT_GE(terminal, 0);
  // Raw, so that the bytes arrive as written (no CR before each LF).
  termios mode{};
  tcgetattr(terminal, &mode);
  cfmakeraw(&mode);
  tcsetattr(terminal, TCSANOW, &mode);
  std::string command = "cd " + testutil::shell_quote(dir.path().string()) + " && exec " + srcfilter_command() +
                        " " + args + " </dev/null";
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, terminal, 2);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(terminal);
  int writer = -1;
  EXPECT_TRUE(wait_for([&] { return (writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(write(writer, kA.data(), kA.size()), static_cast<ssize_t>(kA.size()));
  close(writer);
  std::string got;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;  // EIO once the program's end is closed
    }
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(master);
  return got;
}

// A run still going after a second shows one line on the terminal, written
// over itself and cleared at the end; with -q, none.
TEST(SrcfilterTreeSlow, AProgressLineOnATerminal) {
  if (testutil::is_windows_program(srcfilter_command())) GTEST_SKIP() << "POSIX terminals and FIFOs";
  testutil::ScratchDir dir;
  write_tree(dir, {{"a.c", kA}, {"b.c", kB}});
  ASSERT_EQ(mkfifo((dir.path() / "p.c").c_str(), 0600), 0);
  std::string shown = run_on_a_terminal(dir, "-j 1 -d out a.c p.c b.c", dir.path() / "p.c");
  ASSERT_TRUE(shown.starts_with(kBanner + "\rsrcfilter: 1 of 3 files, 0.0 MB ")) << shown;
  // The line, again and again as the files are done, and at the end blanks
  // over it.
  const std::regex line("^\rsrcfilter: [123] of 3 files, 0\\.0 MB ");
  std::string rest = shown.substr(kBanner.size());
  for (std::smatch found; std::regex_search(rest, found, line);)
    rest.erase(0, static_cast<std::size_t>(found.length()));
  EXPECT_EQ(rest, "\r" + std::string(std::string("srcfilter: 1 of 3 files, 0.0 MB ").size(), ' ') + "\r") << shown;
  EXPECT_EQ(dir.read("out/p.c"), kAOut);
  EXPECT_EQ(dir.read("out/b.c"), kBOut);

  EXPECT_EQ(run_on_a_terminal(dir, "-q -j 1 -d out2 a.c p.c b.c", dir.path() / "p.c"), "");
}

}  // namespace
