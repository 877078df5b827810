// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"

namespace {

using charset::Charset;

std::optional<modsplit::Options> parse(const std::vector<std::string_view>& args, const char* variable = nullptr) {
  return modsplit::parse_command_line(args, variable);
}

TEST(ParseCommandLine, ReadsOptionsAndTakesTheLastArgumentAsTheBundle) {
  const std::string longest(63, 'n');
  struct Case {
    std::vector<std::string_view> args;
    std::string library;
    bool reverse;
    std::string bundle;
  } cases[] = {
      {{"b.txt"}, "newlib.lib", false, "b.txt"},
      {{"-r"}, "newlib.lib", false, "-r"},
      {{"-r", "b"}, "newlib.lib", true, "b"},
      {{"/REVERSE", "b"}, "newlib.lib", true, "b"},
      {{"-o", "my.lib", "b"}, "my.lib", false, "b"},
      {{"-omy.lib", "b"}, "my.lib", false, "b"},
      {{"/Omy.lib", "-r", "b"}, "my.lib", true, "b"},
      {{"-o", "b"}, "newlib.lib", false, "b"},
      {{"-o", "-r", "x"}, "-r", false, "x"},
      {{"-oa", "-ob", "b"}, "b", false, "b"},
      {{"first", "second"}, "newlib.lib", false, "second"},
      {{"-o", longest, "b"}, longest, false, "b"},
      {{"--", "-x.bun"}, "newlib.lib", false, "-x.bun"},
      {{"--"}, "newlib.lib", false, "--"},
      {{"-r", "--", "-o", "x", "b"}, "newlib.lib", true, "b"},  // after "--" nothing is an option
      {{"--charset=utf-8", "-r", "b"}, "newlib.lib", true, "b"},
      {{"--charset=utf-8"}, "newlib.lib", false, "--charset=utf-8"},
  };
  for (const Case& c : cases) {
    std::optional<modsplit::Options> options = parse(c.args);
    ASSERT_TRUE(options) << c.args.front();
    EXPECT_EQ(options->library_name, c.library);
    EXPECT_EQ(options->reverse_order, c.reverse);
    EXPECT_EQ(options->bundle, c.bundle);
  }
}

TEST(ParseCommandLine, HelpAndVersionOnlyAsTheOnlyArgument) {
  using modsplit::Action;
  struct Case {
    std::vector<std::string_view> args;
    Action action;
  } cases[] = {
      {{"--help"}, Action::ShowUsage},
      {{"-h"}, Action::ShowUsage},
      {{"-?"}, Action::ShowUsage},
      {{"/?"}, Action::ShowUsage},
      {{"--version"}, Action::ShowVersion},
      {{"-H"}, Action::Split},
      {{"-r"}, Action::Split},
      {{"help"}, Action::Split},
  };
  for (const Case& c : cases) {
    std::optional<modsplit::Options> options = parse(c.args);
    ASSERT_TRUE(options) << c.args.front();
    EXPECT_EQ(options->action, c.action) << c.args.front();
  }
  EXPECT_FALSE(parse({"--help", "b"}));
  EXPECT_FALSE(parse({"-h", "b"}));
}

TEST(ParseCommandLine, RefusesWhatItCannotRead) {
  const std::string too_long(64, 'n');
  const std::string joined_too_long = "-o" + too_long;
  const std::vector<std::vector<std::string_view>> cases = {
      {},
      {"-x", "b"},
      {"-", "b"},
      {"/", "b"},
      {"-o", too_long, "b"},
      {joined_too_long, "b"},
      {"--charset=ebcdic", "b"},
      {"--charset=", "b"},
      {"--charset", "b"},
      {"--x", "b"},
  };
  for (const auto& args : cases) EXPECT_FALSE(parse(args)) << args.size();
}

TEST(ParseCommandLine, TheCharsetComesFromTheOptionElseFromTheVariable) {
  struct Case {
    std::vector<std::string_view> args;
    const char* variable;
    std::optional<Charset> charset;  // none: the usage text
  } cases[] = {
      {{"b"}, nullptr, Charset::ShiftJis},
      {{"b"}, "utf-8", Charset::Utf8},
      {{"b"}, "SINGLE-BYTE", Charset::SingleByte},
      {{"--charset=utf8", "b"}, "single-byte", Charset::Utf8},
      {{"--charset=sjis", "b"}, "bogus", Charset::ShiftJis},  // the variable is not read
      {{"--charset=utf-8", "--charset=cp932", "b"}, nullptr, Charset::ShiftJis},
      {{"b"}, "bogus", std::nullopt},
      {{"b"}, "", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<modsplit::Options> options = parse(c.args, c.variable);
    ASSERT_EQ(options.has_value(), c.charset.has_value()) << c.args.front();
    if (options) {
      EXPECT_EQ(options->charset, *c.charset) << c.args.front();
    }
  }
}

}  // namespace
