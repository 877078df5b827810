// SPDX-License-Identifier: MIT
// What only a whole modsplit process shows: how it ends on a signal, and that
// no change of links while it runs can make it write over the bundle. POSIX
// hosts only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "test_util.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string modsplit_command() { return testutil::program_command("MODSPLIT", MODSPLIT_PATH); }

// Starts modsplit in `dir` with `args`, without waiting for it; its standard
// error goes to the file "err" there.
pid_t start(const fs::path& dir, const std::string& args) {
  std::string command = "cd " + testutil::shell_quote(dir.string()) + " && exec " + modsplit_command() + " " +
                        args + " </dev/null >/dev/null 2>err";
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  return pid;
}

using testutil::wait_for;

std::string contents(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return "(none)";
  return testutil::read_file(path);
}

// The bundle comes through a pipe, so the run waits halfway through a module
// while the signal is sent. It is more than the 64 KiB that the run reads
// first, before it writes anything, so that the run gets that far.
TEST(ModsplitProcess, ASignalUndoesTheModuleBeingWrittenAndEndsTheRunAsTheSignalDoes) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    testutil::ScratchDir dir;
    const fs::path fifo = dir.path() / "b.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    dir.write("$exec.bat", "old script\r\n");
    dir.write("crel.bat", "cc %1\r\n");
    pid_t pid = start(dir.path(), "b.fifo");
    ASSERT_GT(pid, 0);
    int writer = -1;
    ASSERT_TRUE(wait_for([&] { return (writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
    ASSERT_EQ(fcntl(writer, F_SETFL, 0), 0) << "writes wait for the reader";
    std::string head = "-a.c\nint a;\n-b.c\n";
    while (head.size() <= (std::size_t{64} << 10)) head += "int b;\n";
    for (std::size_t done = 0; done < head.size();) {
      ssize_t put = write(writer, head.data() + done, head.size() - done);
      ASSERT_GT(put, 0);
      done += static_cast<std::size_t>(put);
    }
    const std::string done_a = "int a;\r\n\x1a";
    EXPECT_TRUE(
        wait_for([&] { return fs::exists(dir.path() / "b.c") && contents(dir.path() / "a.c") == done_a; }));
    ASSERT_EQ(kill(pid, signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(writer);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_FALSE(fs::exists(dir.path() / "b.c")) << "the module being written is removed";
    EXPECT_EQ(contents(dir.path() / "a.c"), done_a) << "the finished module stays";
    EXPECT_EQ(contents(dir.path() / "$exec.bat"), "");
    EXPECT_EQ(dir.read("err"), "") << "a run ended by a signal says nothing";
  }
}

// A second process flips the link m.c between a harmless file and the bundle
// while modsplit runs, run after run. Whichever file the link names when
// modsplit opens it, the bundle keeps every byte.
TEST(ModsplitProcessSlow, ALinkFlippedToTheBundleWhileTheRunGoesOnNeverEmptiesIt) {
  testutil::ScratchDir dir;
  std::string bundle;
  for (int i = 0; i < 40; ++i) bundle += "-m.c\nint m" + std::to_string(i) + ";\n";
  dir.write("b.txt", bundle);
  dir.write("h.c", "harmless\n");
  const fs::path link = dir.path() / "m.c";
  fs::create_symlink("h.c", link);
  std::atomic<bool> stop{false};
  std::thread flipper([&] {
    const fs::path spare = dir.path() / "spare";
    for (bool to_bundle = true; !stop.load(); to_bundle = !to_bundle) {
      std::error_code ignored;
      fs::remove(spare, ignored);
      fs::create_symlink(to_bundle ? "b.txt" : "h.c", spare, ignored);
      fs::rename(spare, link, ignored);  // the link changes in one step
    }
  });
  int refused = 0;
  for (int run = 0; run < 150; ++run) {
    testutil::ProgramResult result = testutil::run_program(modsplit_command(), {"b.txt"}, dir.path());
    ASSERT_EQ(dir.read("b.txt"), bundle) << "run " << run;
    ASSERT_TRUE(fs::exists(dir.path() / "h.c")) << "a file that was there before is never removed";
    if (result.status != 0) {
      ++refused;
      EXPECT_NE(result.err.find("would overwrite the bundle"), std::string::npos) << result.err;
    }
  }
  stop = true;
  flipper.join();
  RecordProperty("refused_runs", refused);
}

}  // namespace
