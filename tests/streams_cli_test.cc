// SPDX-License-Identifier: MIT
// Both programs end to end where their streams meet the system: inputs large
// enough that the output grows past every block, standard descriptors that
// the program was started without, links that name no file yet, and signals
// in the middle of a run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "model.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

std::string srcfilter_command() { return testutil::program_command("SRCFILTER", SRCFILTER_PATH); }
std::string modsplit_command() { return testutil::program_command("MODSPLIT", MODSPLIT_PATH); }

// Runs a shell command in `dir`; its exit status, or -1.
int shell(const fs::path& dir, const std::string& command) {
  std::string line = "cd " + testutil::shell_quote(dir.string()) + " && " + command;
  int raw = std::system(line.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Inputs whose output is up to twice their size, of each kind that grows,
// alone and mixed with ordinary C: the shapes that once wrote past the
// writer's block.
std::vector<std::pair<std::string, std::string>> growing_inputs() {
  auto repeat = [](const std::string& piece, std::size_t size) {
    std::string in;
    while (in.size() < size) in += piece;
    return in;
  };
  std::mt19937 random(114);
  std::string mixed;
  const std::string pieces[] = {"//\r\n", "\n", "0b1 ", "/**/", "int x = 0; /* c */\r\n", "s = \"\x95\\\";\r\n"};
  while (mixed.size() < (std::size_t{2} << 20)) mixed += pieces[random() % std::size(pieces)];
  std::string pairs = repeat("//\r\n", 24576 * 4) + repeat("\n", 16384);  // 114 KB
  return {
      {"empty line comments, then lone LF bytes", pairs},
      {"empty line comments", repeat("//\r\n", 600000)},
      {"lone LF bytes", repeat("\n", 300000)},
      {"short binary constants", repeat("0b1 ", 150000)},
      {"comments that get a blank", repeat("/**/", 100000)},
      {"all of them mixed with C", mixed},
  };
}

// Every shape, from a file, through a pipe and with -o, gives the model's
// bytes.
TEST(StreamsCli, LargeInputsThatGrowGiveTheModelsBytesEverywhere) {
  testutil::ScratchDir dir;
  const std::string program = srcfilter_command();
  for (const auto& [name, raw] : growing_inputs()) {
    SCOPED_TRACE(name);
    const std::string want = model::encode(model::run(model::decode(raw), {}).out);
    dir.write("in.c", raw);
    struct Mode {
      const char* name;
      std::string command;
      const char* result;
    } modes[] = {
        {"from a file", program + " -q in.c > out.c", "out.c"},
        {"through pipes", "cat in.c | " + program + " -q | cat > out.c", "out.c"},
        {"with -o", program + " -q -o out2.c in.c", "out2.c"},
    };
    for (const Mode& mode : modes) {
      SCOPED_TRACE(mode.name);
      ASSERT_EQ(shell(dir.path(), mode.command), 0);
      std::string got = dir.read(mode.result);
      ASSERT_EQ(got.size(), want.size());
      ASSERT_TRUE(got == want) << "the bytes differ";
      fs::remove(dir.path() / mode.result);
    }
  }
}

// A program started without standard output or error opens no file in
// their place: srcfilter's input is never written, a name of the closed
// stream fails as a write to it would, and modsplit's messages never go
// into a module.
TEST(StreamsCli, AClosedStandardStreamIsNeverAFileThatTheProgramOpens) {
  if (testutil::is_windows_program(srcfilter_command())) GTEST_SKIP() << "POSIX descriptors";
  testutil::ScratchDir dir;
  const std::string source = "int x; // note\r\n";
  const std::string program = srcfilter_command();
  struct Case {
    std::string command;
    std::string err;
  } cases[] = {
      {program + " -q -o /dev/stdout in.c >&- 2>err", "srcfilter: /dev/stdout: Bad file descriptor"},
      {program + " -q -o /dev/fd/1 in.c >&- 2>err", "srcfilter: /dev/fd/1: Bad file descriptor"},
      {program + " -q in.c >&- 2>err", "srcfilter: standard output: Bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    dir.write("in.c", source);
    dir.write("err", "");
    EXPECT_EQ(shell(dir.path(), c.command), 1);
    EXPECT_EQ(dir.read("in.c"), source);
    EXPECT_EQ(dir.read("err"), "Can't write output.\r\n" + c.err + "\r\n");
  }
  // The output's message is lost with standard error, and the status says it.
  dir.write("in.c", source);
  EXPECT_EQ(shell(dir.path(), program + " -q -o /dev/stderr in.c 2>&-"), 1);
  EXPECT_EQ(dir.read("in.c"), source);

  // modsplit fails on the second module, which names a directory; its
  // message goes nowhere, and the module it had opened holds only its text.
  fs::remove(dir.path() / "err");
  fs::remove(dir.path() / "in.c");
  dir.write("b.bun", "-one.c\r\nint one;\r\n-sub\r\nint two;\r\n");
  fs::create_directory(dir.path() / "sub");
  dir.write("arel.bat", "%1\r\n");
  dir.write("crel.bat", "%1\r\n");
  EXPECT_EQ(shell(dir.path(), modsplit_command() + " b.bun 2>&-"), 1);
  for (const auto& [name, bytes] : dir.files()) {
    EXPECT_EQ(bytes.find("Can't"), std::string::npos) << name << ": " << bytes;
  }
}

// -o through a link to a file that is not there yet makes that file, and
// the link stays, as `> link` would do; through a chain of links too.
TEST(StreamsCli, OutputThroughALinkToNoFileMakesTheFileItNames) {
  if (testutil::is_windows_program(srcfilter_command())) GTEST_SKIP() << "POSIX links";
  testutil::ScratchDir dir;
  dir.write("in.c", "int x; // note\r\n");
  fs::create_directory(dir.path() / "sub");
  fs::create_symlink("missing.c", dir.path() / "lnk");
  fs::create_symlink("lnk", dir.path() / "sub" / "chain");  // sub/lnk does not exist: a link to nothing
  fs::create_symlink("../lnk", dir.path() / "sub" / "up");
  for (const char* name : {"lnk", "sub/up"}) {
    SCOPED_TRACE(name);
    fs::remove(dir.path() / "missing.c");
    ASSERT_EQ(shell(dir.path(), srcfilter_command() + " -q -o " + name + " in.c"), 0);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "lnk"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / name));
    EXPECT_EQ(dir.read("missing.c"), "int x; /* note*/\r\n");
  }
  ASSERT_EQ(shell(dir.path(), srcfilter_command() + " -q -o sub/chain in.c"), 0);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "sub" / "chain"));
  EXPECT_EQ(dir.read("sub/lnk"), "int x; /* note*/\r\n");
}

// A signal in the middle of `-o FILE` leaves FILE as it was and no
// temporary file beside it, and ends the program as the signal does.
TEST(StreamsCli, ASignalDuringOutputToAFileLeavesNoTemporaryFile) {
  if (testutil::is_windows_program(srcfilter_command())) GTEST_SKIP() << "POSIX signals";
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer holds a signal back while the program waits in a read";
#endif
  testutil::ScratchDir dir;
  for (int which : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(which);
    dir.write("out.c", "old\r\n");
    int feed[2];
    ASSERT_EQ(pipe(feed), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(feed[0], 0);
      close(feed[0]);
      close(feed[1]);
      for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
      std::string command = "cd " + testutil::shell_quote(dir.path().string()) + " && exec " +
                            srcfilter_command() + " -q -o out.c";
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(feed[0]);
    // More than a block, so that the temporary file holds some of it, and
    // the program waits for the rest.
    const std::string part(300000, 'x');
    ASSERT_EQ(write(feed[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));
    bool made = false;
    for (int i = 0; i < 200 && !made; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      for (const auto& entry : fs::directory_iterator(dir.path())) made |= entry.path().filename() != "out.c";
    }
    EXPECT_TRUE(made) << "the temporary file was made";
    kill(child, which);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(feed[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == which) << status;
    EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{{"out.c", "old\r\n"}}));
  }
}

}  // namespace
