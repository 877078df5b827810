// SPDX-License-Identifier: MIT
#include "test_util.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testutil {

namespace fs = std::filesystem;

// Runs built programs through the shell and gathers what they print, with helpers to choose the
// command and compare messages. The runner stores the input in a private scratch directory,
// redirects the streams to files there and reads them back before that directory is removed. The
// command is a piece of shell text, not a path, so its ending tells whether a Windows program
// runs, and that decides how directories and line ends are expected. Files are handled in binary
// mode, so CR LF pairs survive unchanged.
ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "dostools-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and the real
  // name is known only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, std::string_view bytes) const { write_file(path_ / name, bytes); }

std::string ScratchDir::read(const std::string& name) const { return read_file(path_ / name); }

std::map<std::string, std::string> ScratchDir::files() const {
  std::map<std::string, std::string> result;
  for (const auto& entry : fs::recursive_directory_iterator(path_)) {
    // is_regular_file follows links, so a link to a file would be listed as a file without the
    // first test.
    if (!entry.is_symlink() && entry.is_regular_file()) {
      result[fs::relative(entry.path(), path_).generic_string()] = read_file(entry.path());
    }
  }
  return result;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Handles one kReason per call and recurses on the rest. With "x: <reason>b" against "x: No such
// file\r\nb", the placeholder is at 3 and the CR LF at 15, so "b" is then compared with the text
// from 17. The placeholder covers the line end too, so expected text must not repeat it.
bool matches(std::string_view expected, std::string_view actual) {
  std::size_t at = expected.find(kReason);
  if (at == std::string_view::npos) return expected == actual;
  if (actual.substr(0, at) != expected.substr(0, at)) return false;
  std::size_t end = actual.find("\r\n", at);
  // A reason must have at least one character and a finished line.
  if (end == std::string_view::npos || end == at) return false;
  return matches(expected.substr(at + kReason.size()), actual.substr(end + 2));
}

bool matches_message(std::string_view expected, std::string_view actual, std::string_view usage) {
  // This branch compares a plain prefix, so a kReason in `expected` is not expanded here.
  if (expected.ends_with(usage)) return actual.starts_with(expected);
  return matches(expected, actual);
}

std::string shell_quote(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) {
    // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
    // quote added and the word reopened: it's becomes 'it'\''s'.
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += "'";
  return quoted;
}

std::string program_command(const char* env_name, const std::string& built) {
  const char* value = std::getenv(env_name);
  // Returned unquoted so that the shell splits a value such as "wine /path/prog.exe" into words;
  // an empty variable counts as unset.
  if (value != nullptr && *value != '\0') return std::string(value);
#ifdef DOSTOOLS_EMULATOR
  std::string emulator = DOSTOOLS_EMULATOR;
  if (!emulator.empty()) return emulator + " " + shell_quote(built);
#endif
  return shell_quote(built);
}

bool under_emulator() {
#ifdef DOSTOOLS_EMULATOR
  return std::string_view(DOSTOOLS_EMULATOR) != "";
#else
  return false;
#endif
}

bool is_windows_program(std::string_view command) {
  while (!command.empty() && (command.back() == ' ' || command.back() == '\'')) command.remove_suffix(1);
  if (command.size() < 4) return false;
  std::string end(command.substr(command.size() - 4));
  // The cast is needed because tolower is undefined for negative char values.
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".exe";
}

std::string directory_as_named(const std::filesystem::path& dir, std::string_view command) {
  std::string name = std::filesystem::canonical(dir).string();
  if (!is_windows_program(command)) return name;
  std::replace(name.begin(), name.end(), '/', '\\');
  return "Z:" + name;
}

// A CR already before an LF is kept and another added, so the text must come with bare LF line
// ends.
std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string requested_text(std::string_view command, std::string_view text) {
  return is_windows_program(command) ? crlf(text) : std::string(text);
}

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args, const fs::path& dir,
                          std::string_view input, const std::string& stdin_path, const std::string& stdout_path) {
  // Kept apart from `dir`, so the stream files never show up among the files a test finds there.
  ScratchDir io;
  fs::path in_file = io.path() / "stdin";
  fs::path out_file = io.path() / "stdout";
  fs::path err_file = io.path() / "stderr";
  write_file(in_file, input);
  // The cd comes first, so relative stdin_path and stdout_path are resolved inside `dir`. If it
  // fails, the program and its redirections are skipped, and reading the missing result files
  // throws.
  std::string command = "cd " + shell_quote(dir.string()) + " && " + program;
  for (const std::string& arg : args) command += " " + shell_quote(arg);
  command += " <" + shell_quote(stdin_path.empty() ? in_file.string() : stdin_path);
  command += " >" + shell_quote(stdout_path.empty() ? out_file.string() : stdout_path);
  command += " 2>" + shell_quote(err_file.string());
  int raw = std::system(command.c_str());
  ProgramResult result;
  // -1 marks a shell that could not be started or did not exit normally.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (stdout_path.empty()) result.out = read_file(out_file);
  result.err = read_file(err_file);
  return result;
}

}  // namespace testutil
