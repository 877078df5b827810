// SPDX-License-Identifier: MIT
// srcfilter end to end: the built program on standard input and output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

const std::string kBannerFirstLine = "Quelvo ver 1.12PP   (pre-processer)\r\n";

std::string srcfilter_command() { return testutil::program_command("SRCFILTER", SRCFILTER_PATH); }

TEST(SrcfilterCli, FiltersCrLfTextAndWritesTheBanner) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"int x; // note\r\nint y = 0b101;\r\n", "int x; /* note*/\r\nint y = 0x05;\r\n"},
      {"s = \"\x95\x5c\";\r\n\x1a// after the end mark\r\n", "s = \"\x95\x5c\x5c\";\r\n"},
      {"/* a /* b */ c */\n", "/* a /* b */ c */ \r\n"},
      {"a = b /", "a = b /"},
      {"x = 1; // open", "x = 1; /* open*/"},
      {"", ""},
  };
  testutil::ScratchDir dir;
  for (const auto& c : cases) {
    testutil::ProgramResult result = testutil::run_program(srcfilter_command(), {}, dir.path(), c.in);
    EXPECT_EQ(result.status, 0) << c.in;
    EXPECT_EQ(result.out, c.out) << c.in;
    EXPECT_TRUE(result.err.starts_with(kBannerFirstLine)) << result.err;
    std::size_t second_line_end = result.err.find("\r\n", kBannerFirstLine.size());
    EXPECT_EQ(second_line_end + 2, result.err.size()) << "two lines, both CR LF: " << result.err;
  }
}

TEST(SrcfilterCli, NoNestEndsCommentsAtTheFirstCloseAndOtherArgumentsAreIgnored) {
  const std::string in = "/* see src/*.c */ int x; // y\r\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--no-nest"}, "/* see src/*.c */  int x; /* y*/\r\n"},
      {{"-x", "--no-nest", "file.c"}, "/* see src/*.c */  int x; /* y*/\r\n"},
      {{"-x", "file.c"}, "/* see src/*.c */ int x; // y\r\n"},
      {{}, "/* see src/*.c */ int x; // y\r\n"},
  };
  testutil::ScratchDir dir;
  for (const auto& c : cases) {
    testutil::ProgramResult result = testutil::run_program(srcfilter_command(), c.args, dir.path(), in);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out) << c.args.size();
  }
}

TEST(SrcfilterCli, HelpAndVersionReadNothingAndWriteNoBanner) {
  testutil::ScratchDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  } cases[] = {
      {{"--help"}, "Usage: srcfilter [--no-nest] < input.c > output.c\r\n"},
      {{"-x", "--help", "--version"}, "Usage: srcfilter [--no-nest] < input.c > output.c\r\n"},
      {{"--version"}, "srcfilter (dostools) " DOSTOOLS_VERSION "\r\n"},
  };
  for (const auto& c : cases) {
    // Standard input is a directory: reading it would fail the run.
    testutil::ProgramResult result =
        testutil::run_program(srcfilter_command(), c.args, dir.path(), {}, dir.path().string());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.starts_with(c.first_line)) << result.out;
  }
  testutil::ProgramResult help = testutil::run_program(srcfilter_command(), {"--help"}, dir.path());
  EXPECT_NE(help.out.find("--no-nest"), std::string::npos);
  testutil::ProgramResult version = testutil::run_program(srcfilter_command(), {"--version"}, dir.path());
  EXPECT_EQ(version.out,
            "srcfilter (dostools) " DOSTOOLS_VERSION "\r\n" + std::string(testutil::kVersionNotice));
}

TEST(SrcfilterCli, ReportsOutputThatCannotBeWritten) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  testutil::ScratchDir dir;
  for (const std::string& in : {std::string("// x\n"), std::string(1 << 20, 'a')}) {
    testutil::ProgramResult result =
        testutil::run_program(srcfilter_command(), {}, dir.path(), in, {}, "/dev/full");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.ends_with("\r\nCan't write output.\r\n")) << result.err;
  }
}

TEST(SrcfilterCli, ReportsInputThatCannotBeRead) {
  testutil::ScratchDir dir;
  testutil::ProgramResult result =
      testutil::run_program(srcfilter_command(), {}, dir.path(), {}, dir.path().string());
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.err.ends_with("\r\nCan't read input.\r\n")) << result.err;
  EXPECT_EQ(result.out, "");
}

}  // namespace
