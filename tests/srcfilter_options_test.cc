// SPDX-License-Identifier: MIT
// srcfilter's command line as parse_command_line reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "srcfilter/options.h"

namespace {

// Checks what parse_command_line makes of word lists built in memory: the action, the options, the
// usage reason and the warnings. Each test goes through parse, which puts a program name in front
// of the words and hands over pointers into its own copy of them. The environment is an argument
// too, so a test sets a fallback suffix without changing the process's variables.
srcfilter::CommandLine parse(std::vector<std::string> words, srcfilter::Environment environment = {}) {
  std::vector<char*> argv;
  static char name[] = "srcfilter";
  argv.push_back(name);
  // By reference, since argv keeps pointers into these strings; a copy made per turn would be gone
  // before the call.
  for (std::string& word : words) argv.push_back(word.data());
  return srcfilter::parse_command_line(static_cast<int>(argv.size()), argv.data(), environment);
}

// getopt_long keeps where it was between calls: each call reads its own words
// from the first, also after a call that stopped inside a word of short
// options.
TEST(SrcfilterOptions, TheSameWordsGiveTheSameResultEveryTime) {
  // From the second round on, the failing parse also follows a complete one.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // The j lacks its number, so parsing ends inside this word, after q was taken.
    srcfilter::CommandLine stopped = parse({"-qj"});
    EXPECT_EQ(stopped.action, srcfilter::Action::Usage);
    srcfilter::CommandLine parsed = parse({"-qo", "out.c", "in.c"});
    ASSERT_EQ(parsed.action, srcfilter::Action::Run);
    EXPECT_TRUE(parsed.options.quiet);
    EXPECT_EQ(parsed.options.output, "out.c");
    EXPECT_EQ(parsed.options.inputs, std::vector<std::string>{"in.c"});
  }
}

// An unknown option is a usage error beside -i or -o x.c, which write to a named file; with "-o
// -", or no output option, the run goes on.
TEST(SrcfilterOptions, ReadsEachModeAndItsMistakes) {
  struct Case {
    std::vector<std::string> words;
    srcfilter::Action action;
    std::string reason;
  } cases[] = {
      {{"-i", "a.c", "b.c"}, srcfilter::Action::Run, ""},
      {{"--check", "a.c", "b.c"}, srcfilter::Action::Run, ""},
      {{"--check"}, srcfilter::Action::Run, ""},
      {{"-i"}, srcfilter::Action::Usage, "--in-place needs at least one FILE"},
      {{"-d", "out"}, srcfilter::Action::Usage, "--output-dir needs at least one FILE"},
      {{"-fi", "a.c"}, srcfilter::Action::Run, ""},
      {{"-i", "-o", "x.c", "a.c"}, srcfilter::Action::Usage, ""},
      {{"--check", "-d", "out", "a.c"}, srcfilter::Action::Usage, ""},
      {{"--dry-run", "-i", "a.c"}, srcfilter::Action::Usage, "unknown option '--dry-run'"},
      {{"-n", "-o", "x.c", "a.c"}, srcfilter::Action::Usage, "unknown option '-n'"},
      {{"--dry-run", "-o", "-", "a.c"}, srcfilter::Action::Run, ""},
      {{"--suffix=/x", "-i", "a.c"}, srcfilter::Action::Usage, "invalid backup suffix '/x'"},
      {{"--no", "a.c"}, srcfilter::Action::Run, ""},
  };
  for (const Case& c : cases) {
    // Each case needs at least one word, because front() is read unchecked; the second may be
    // missing, as in "--check" alone.
    SCOPED_TRACE(c.words.front() + " " + (c.words.size() > 1 ? c.words[1] : ""));
    srcfilter::CommandLine parsed = parse(c.words);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.usage_reason, c.reason);
  }
}

TEST(SrcfilterOptions, TheBackupSuffixComesFromTheOptionOrTheEnvironment) {
  EXPECT_EQ(parse({"-i", "a.c"}).options.suffix, "~");
  EXPECT_EQ(parse({"-i", "a.c"}, {nullptr, ".orig"}).options.suffix, ".orig");
  EXPECT_EQ(parse({"-i", "a.c"}, {nullptr, ""}).options.suffix, "~");
  // The option wins over the environment: .bak, not .orig.
  EXPECT_EQ(parse({"--suffix=.bak", "-i", "a.c"}, {nullptr, ".orig"}).options.suffix, ".bak");
  EXPECT_FALSE(parse({"--no-backup", "-i", "a.c"}).options.backup);
  // "--no" is the start of two options: unknown, and so a warning.
  EXPECT_EQ(parse({"--no", "a.c"}).warnings,
            std::vector<std::string>{"srcfilter: warning: unknown option '--no' ignored"});
}

}  // namespace
