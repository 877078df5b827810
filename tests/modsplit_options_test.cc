// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modsplit/options.h"

namespace {

using charset::Charset;

using modsplit::Mistake;

// Keeps only the options and drops the error and the warnings, so a refused command line comes
// back as an empty optional; tests that check the mistake or the warnings call parse_command_line
// themselves. A null variable differs from an empty one: {"b"} is read as Shift_JIS with null, but
// refused with "".
std::optional<modsplit::Options> parse(const std::vector<std::string_view>& args, const char* variable = nullptr) {
  return modsplit::parse_command_line(args, variable).options;
}

// The last word is the bundle even when it looks like an option: {"-r"} alone gives bundle "-r"
// and leaves the order unreversed. Only the words before it can act as options.
TEST(ParseCommandLine, ReadsOptionsAndTakesTheLastArgumentAsTheBundle) {
  // The longest name that is accepted; the refusal test uses 64 characters. It is a named string
  // because the rows hold views into it and must not outlive it.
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
  // In {"-o", "b"} the bundle claims "b", so "-o" has no word to take and the default library name
  // stays. In {"-o", "-r", "x"} the word after "-o" is its value whatever it looks like, so the
  // library is "-r" and nothing is reversed.
  for (const Case& c : cases) {
    std::optional<modsplit::Options> options = parse(c.args);
    // Stops the test before an empty optional is dereferenced below. The message reads the first
    // argument, so each row here needs at least one.
    ASSERT_TRUE(options) << c.args.front();
    EXPECT_EQ(options->library_name, c.library);
    EXPECT_EQ(options->reverse_order, c.reverse);
    EXPECT_EQ(options->bundle, c.bundle);
  }
}

// Letter case matters for these words: "-h" shows the usage, while "-H" alone is an ordinary last
// argument and so names a bundle.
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
  // With a word after them they stand where options are read, and the whole command line is
  // refused.
  EXPECT_FALSE(parse({"--help", "b"}));
  EXPECT_FALSE(parse({"-h", "b"}));
}

TEST(ParseCommandLine, RefusesWhatItCannotReadAndSaysWhat) {
  const std::string too_long(64, 'n');
  // Named rather than built inside the row, since the row keeps only a view and a temporary would
  // be gone before the loop reads it. The error is expected to quote the name alone, without the
  // "-o".
  const std::string joined_too_long = "-o" + too_long;
  struct Case {
    std::vector<std::string_view> args;
    const char* variable;
    Mistake mistake;
    std::string word;
    bool from_variable;
  } cases[] = {
      {{}, nullptr, Mistake::NoArgument, "", false},
      {{"-x", "b"}, nullptr, Mistake::UnknownOption, "-x", false},
      {{"-", "b"}, nullptr, Mistake::UnknownOption, "-", false},
      {{"/", "b"}, nullptr, Mistake::UnknownOption, "/", false},
      {{"--x", "b"}, nullptr, Mistake::UnknownOption, "--x", false},
      {{"--charset", "b"}, nullptr, Mistake::UnknownOption, "--charset", false},
      {{"--CHARSET=utf-8", "b"}, nullptr, Mistake::UnknownOption, "--CHARSET=utf-8", false},
      // The first mistake is the one named.
      {{"-r", "-x", "-y", "--charset=ebcdic", "b"}, nullptr, Mistake::UnknownOption, "-x", false},
      {{"--charset=ebcdic", "b"}, "utf-8", Mistake::UnknownCharset, "ebcdic", false},
      {{"--charset=", "b"}, nullptr, Mistake::UnknownCharset, "", false},
      {{"b"}, "bogus", Mistake::UnknownCharset, "bogus", true},
      {{"-o", too_long, "b"}, nullptr, Mistake::LibraryNameTooLong, too_long, false},
      {{joined_too_long, "b"}, nullptr, Mistake::LibraryNameTooLong, too_long, false},
  };
  // A good variable does not rescue a bad option: "--charset=ebcdic" is refused even with "utf-8"
  // in the variable, and from_variable stays false because the bad word came from the command
  // line.
  for (const Case& c : cases) {
    modsplit::CommandLine parsed = modsplit::parse_command_line(c.args, c.variable);
    // Labels failures with the expected word, not the first argument, because the first row has no
    // arguments and front() on it would be undefined.
    SCOPED_TRACE(c.word);
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.error.mistake, c.mistake);
    EXPECT_EQ(parsed.error.word, c.word);
    EXPECT_EQ(parsed.error.from_variable, c.from_variable);
  }
}

// NoArgument has an empty description; the others are one line that ends in a newline.
TEST(ParseCommandLine, DescribesEachMistakeOnOneLine) {
  struct Case {
    modsplit::UsageError error;
    std::string text;
  } cases[] = {
      {{Mistake::NoArgument, "", false}, ""},
      {{Mistake::UnknownOption, "--chrset=utf-8", false}, "modsplit: unknown option '--chrset=utf-8'\n"},
      {{Mistake::UnknownCharset, "latin9", false}, "modsplit: unknown charset 'latin9'\n"},
      {{Mistake::UnknownCharset, "bogus", true}, "modsplit: unknown charset 'bogus' (from DOSTOOLS_CHARSET)\n"},
      {{Mistake::LibraryNameTooLong, "l.lib", false},
       "modsplit: library name 'l.lib' is longer than 63 characters\n"},
      {{Mistake::LibraryNameUnwritable, "caf\xc3\xa9.lib", false},
       "modsplit: library name 'caf\xc3\xa9.lib' cannot be written in the charset of the module names\n"},
  };
  // The errors are built by hand, so describe is checked apart from parsing. It words whatever it
  // is given: "l.lib" is reported as too long though it is not.
  for (const Case& c : cases) EXPECT_EQ(modsplit::describe(c.error), c.text);
}

// Every plain word before the bundle is named, in order; the words that
// options take, and "--" itself, are not.
TEST(ParseCommandLine, WarnsOfEveryPlainArgumentItIgnores) {
  // An empty word counts as a plain argument and is named as ''. After "--", "-o" is plain too, so
  // it is warned of instead of taking "b" as its value.
  struct Case {
    std::vector<std::string_view> args;
    std::vector<std::string> warnings;
  } cases[] = {
      {{"b.bun"}, {}},
      {{"-o", "my.lib", "-r", "--charset=utf-8", "b.bun"}, {}},
      {{"--", "-x.bun"}, {}},
      {{"a.bun", "b.bun"}, {"modsplit: warning: 'a.bun' ignored; the bundle is the last argument, 'b.bun'"}},
      {{"x", "-r", "", "b"},
       {"modsplit: warning: 'x' ignored; the bundle is the last argument, 'b'",
        "modsplit: warning: '' ignored; the bundle is the last argument, 'b'"}},
      {{"--", "-o", "b"}, {"modsplit: warning: '-o' ignored; the bundle is the last argument, 'b'"}},
  };
  for (const Case& c : cases) {
    modsplit::CommandLine parsed = modsplit::parse_command_line(c.args);
    // Ignored words are no mistake: the options must still be there alongside the warnings.
    ASSERT_TRUE(parsed.options) << c.args.front();
    EXPECT_EQ(parsed.warnings, c.warnings) << c.args.front();
  }
}

// The last charset option wins over earlier ones, and any charset option wins over the variable,
// whose value is matched without regard to case in the rows "SINGLE-BYTE" and "Auto".
TEST(ParseCommandLine, TheCharsetComesFromTheOptionElseFromTheVariable) {
  struct Case {
    std::vector<std::string_view> args;
    const char* variable;
    std::optional<Charset> charset;  // none: the usage text
    bool automatic = false;          // the bundle's bytes decide the module names' charset
  } cases[] = {
      {{"b"}, nullptr, Charset::ShiftJis},
      {{"b"}, "utf-8", Charset::Utf8},
      {{"b"}, "SINGLE-BYTE", Charset::SingleByte},
      {{"--charset=utf8", "b"}, "single-byte", Charset::Utf8},
      {{"--charset=sjis", "b"}, "bogus", Charset::ShiftJis},  // the variable is not read
      {{"--charset=utf-8", "--charset=cp932", "b"}, nullptr, Charset::ShiftJis},
      {{"b"}, "bogus", std::nullopt},
      {{"b"}, "", std::nullopt},
      // Under auto the command line's names are read as Shift_JIS.
      {{"--charset=auto", "b"}, nullptr, Charset::ShiftJis, true},
      {{"b"}, "Auto", Charset::ShiftJis, true},
      {{"--charset=utf-8", "b"}, "auto", Charset::Utf8, false},
      {{"--charset=auto", "--charset=sjis", "b"}, nullptr, Charset::ShiftJis, false},
      {{"--charset=autos", "b"}, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<modsplit::Options> options = parse(c.args, c.variable);
    // Compares presence both ways, so a row without a charset must be refused and a row with one
    // accepted. This also makes it sound to dereference c.charset below.
    ASSERT_EQ(options.has_value(), c.charset.has_value()) << c.args.front();
    if (options) {
      EXPECT_EQ(options->charset, *c.charset) << c.args.front();
      // A later explicit charset clears the flag: "--charset=auto" followed by "--charset=sjis"
      // gives the same charset as auto alone, and only this check tells them apart.
      EXPECT_EQ(options->auto_charset, c.automatic) << c.args.front();
    }
  }
  // Under auto the library's name is kept as given, for the charset that
  // the bundle takes, and is held to the same length as always.
  std::optional<modsplit::Options> options = parse({"--charset=auto", "-o", "my.lib", "b"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->library_name, "my.lib");
  // One past the limit, taken from the constant so that this check follows it if it changes; the
  // tests above spell out 63 and 64.
  const std::string too_long(modsplit::kMaxLibraryName + 1, 'x');
  EXPECT_FALSE(parse({"--charset=auto", "-o", too_long, "b"}));
}

}  // namespace
