// SPDX-License-Identifier: MIT
// Both programs refuse to run on a build that DOSTOOLS_SIMD names but that
// cannot run, with the message on standard error, before any other output.
#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

namespace {

// A build this program never has, and the ones it has.
#if defined(__aarch64__) && !defined(DOSTOOLS_NO_SIMD)
constexpr const char* kLacking = "avx2";
constexpr const char* kHas = "portable and neon";
#elif defined(__x86_64__) && !defined(DOSTOOLS_NO_SIMD) && !defined(_MSC_VER)
// A name the program knows but does not have here. It draws the second message of the refusal
// test, while "mmx", known nowhere, draws "no such build".
constexpr const char* kLacking = "neon";
constexpr const char* kHas = "portable, sse2 and avx2";
#else
constexpr const char* kLacking = "neon";
// The refusal test compares this list word for word with the end of the message, so a build added
// to or taken from a platform must change its branch here too.
constexpr const char* kHas = "portable";
#endif

TEST(BuildChoiceCli, ABuildThatCannotRunIsRefusedWithItsReason) {
  struct Case {
    std::string value;
    std::string message;
  } cases[] = {
      {"mmx", "DOSTOOLS_SIMD=mmx: no such build; the builds are portable, sse2, avx2 and neon.\r\n"},
      {kLacking, std::string("DOSTOOLS_SIMD=") + kLacking + ": this program has no " + kLacking +
                     " build; it has " + kHas + ".\r\n"},
  };
  testutil::ScratchDir dir;
  // modsplit gets a template and a bundle that names a.c, so that finding no a.c afterwards shows
  // that the refusal came before any work.
  testutil::write_file(dir.path() / "crel.bat", "echo %1\r\n");
  testutil::write_file(dir.path() / "lib.bun", "-a.c\r\nint a;\r\n");
  for (const Case& c : cases) {
    // A shell assignment before the command sets the variable for that run alone. The blank at the
    // end keeps it apart from the program's path.
    const std::string env = "DOSTOOLS_SIMD=" + testutil::shell_quote(c.value) + " ";
    testutil::ProgramResult filter = testutil::run_program(
        env + testutil::program_command("SRCFILTER", SRCFILTER_PATH), {}, dir.path(), "int x; // y\r\n");
    EXPECT_EQ(filter.status, 1) << c.value;
    EXPECT_EQ(filter.out, "") << c.value;
    // The whole of standard error is compared, so one more line before or after the message fails
    // the test.
    EXPECT_EQ(filter.err, c.message) << "no banner before the message";
    testutil::ProgramResult split = testutil::run_program(
        env + testutil::program_command("MODSPLIT", MODSPLIT_PATH), {"lib.bun"}, dir.path());
    EXPECT_EQ(split.status, 1) << c.value;
    EXPECT_EQ(split.err, c.message);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.c")) << "modsplit wrote nothing";
  }
}

// --help and --version are answered whatever DOSTOOLS_SIMD holds, and a bad
// value is refused before any other output, a warning on an unknown option
// included.
TEST(BuildChoiceCli, HelpAndVersionAreAnsweredWhateverTheBuildNamed) {
  testutil::ScratchDir dir;
  const std::string env = "DOSTOOLS_SIMD=bogus ";
  for (const char* variable : {"SRCFILTER", "MODSPLIT"}) {
    // The name is made a std::string because == on two const char* would compare addresses, not
    // text.
    const std::string program = env + testutil::program_command(variable, std::string(variable) == "SRCFILTER"
                                                                              ? SRCFILTER_PATH
                                                                              : MODSPLIT_PATH);
    for (const char* option : {"--help", "--version"}) {
      testutil::ProgramResult asked = testutil::run_program(program, {option}, dir.path());
      EXPECT_EQ(asked.status, 0) << variable << " " << option;
      EXPECT_FALSE(asked.out.empty()) << variable << " " << option;
      EXPECT_EQ(asked.err, "") << variable << " " << option;
    }
  }
  // An unknown option and a bad build in one run: as only the build's message may appear, the
  // build has to be checked before the warning on the option is written.
  testutil::ProgramResult warned = testutil::run_program(
      env + testutil::program_command("SRCFILTER", SRCFILTER_PATH), {"--bogus"}, dir.path(), "x;\r\n");
  EXPECT_EQ(warned.status, 1);
  EXPECT_EQ(warned.out, "");
  EXPECT_EQ(warned.err, "DOSTOOLS_SIMD=bogus: no such build; the builds are portable, sse2, avx2 and neon.\r\n");
}

TEST(BuildChoiceCli, EveryBuildNamedGivesTheSameBytes) {
  // The bytes 0x95 0x5C in the string are one Shift_JIS character, so the quote after them closes
  // the string. A build that took 0x5C for a backslash would see that quote as escaped and could
  // give other bytes.
  const std::string in = "int x; // y\r\nint b = 0b1010; /* c /* d */ */ \"\x95\\\";\r\n";
  testutil::ScratchDir dir;
  // The reference run has no assignment before its command. Its status is asserted, since output
  // equal to that of a failed run would prove nothing.
  testutil::ProgramResult fastest = testutil::run_program(testutil::program_command("SRCFILTER", SRCFILTER_PATH),
                                                          {}, dir.path(), in);
  ASSERT_EQ(fastest.status, 0);
  // Only "portable" is in the list of builds on every platform above, so it can be named here
  // without an #if. The upper case spelling shows that the case of the name does not matter.
  for (const char* build : {"portable", "PORTABLE", ""}) {
    testutil::ProgramResult result = testutil::run_program(
        std::string("DOSTOOLS_SIMD=") + testutil::shell_quote(build) + " " +
            testutil::program_command("SRCFILTER", SRCFILTER_PATH),
        {}, dir.path(), in);
    EXPECT_EQ(result.status, 0) << build;
    EXPECT_EQ(result.out, fastest.out) << build;
  }
}

}  // namespace
