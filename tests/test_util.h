// SPDX-License-Identifier: MIT
// Helpers for tests that run the built programs in a scratch directory.
#ifndef DOSTOOLS_TESTS_TEST_UTIL_H
#define DOSTOOLS_TESTS_TEST_UTIL_H

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testutil {

// A fresh directory under the system's temporary directory, removed at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, std::string_view bytes) const;
  std::string read(const std::string& name) const;
  // Every regular file below the directory, by relative name, with its bytes.
  // Symbolic links are left out.
  std::map<std::string, std::string> files() const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// What both programs print for --version after their first line, "NAME
// (dostools) VERSION", with LF line ends (see requested_text).
inline constexpr std::string_view kVersionNotice =
    "Copyright (C) 2026 the dostools authors\n"
    "License MIT: <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// `text` with every LF as CR LF.
std::string crlf(std::string_view text);

struct ProgramResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args` in `dir`, `input` on standard input (or the file
// `stdin_path` when given), and collects its status and output. `stdout_path`
// sends standard output to that file instead.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& dir, std::string_view input = {},
                          const std::string& stdin_path = {}, const std::string& stdout_path = {});

// The command that runs a built program: the environment variable `env_name`
// when set (such as "wine /path/prog.exe"), otherwise `built`, under the
// emulator of a cross build (DOSTOOLS_EMULATOR) when there is one.
std::string program_command(const char* env_name, const std::string& built);

// Whether built programs run under the emulator of a cross build, whose own
// needs (address space, start-up) then stand in front of the program's.
bool under_emulator();

// Whether `command` (from program_command) starts a Windows program: its last
// word names a .exe file, as when tests run the Windows build under Wine. The
// tests of what only a POSIX program does skip themselves then.
bool is_windows_program(std::string_view command);

// The directory `dir` as the program that `command` starts names it when it
// runs there: its absolute name, through links; for a Windows program under
// Wine, on the drive Z: that stands for the root, with '\' between the parts.
std::string directory_as_named(const std::filesystem::path& dir, std::string_view command);

// `text`, written with LF line ends, as the program that `command` starts
// prints what it is asked for (--help, --version): with the line ends of the
// host it was built for, CR LF for a Windows program and LF otherwise.
std::string requested_text(std::string_view command, std::string_view text);

// Stands for the system's reason and its line end, whose words differ between hosts.
inline const std::string kReason = "<reason>";

// `actual` is `expected`, in which each kReason stands for one line's rest.
bool matches(std::string_view expected, std::string_view actual);

// `actual` is the message `expected` (as matches() has it), or, when
// `expected` ends in `usage`, the usage text's first line, begins as it does
// and the rest of the usage follows.
bool matches_message(std::string_view expected, std::string_view actual, std::string_view usage);

// Waits up to ten seconds for `done`.
template <typename Done>
bool wait_for(Done done) {
  using namespace std::chrono_literals;
  for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return done();
}

// Quotes a word for the POSIX shell.
std::string shell_quote(std::string_view word);

}  // namespace testutil

#endif  // DOSTOOLS_TESTS_TEST_UTIL_H
