// SPDX-License-Identifier: MIT
// The splitting of a Windows command line and the expansion of its
// wildcards, on every host: the directories are given by the test, and the
// case is folded by ASCII here (the Windows programs fold by the system,
// which tests/windows.sh checks with Unicode names under Wine).
#include "command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using command_line::Word;

// The quote marks of a word as text: 'q' for a code unit that stood between
// quotes, '-' for one that did not.
std::string marks(const Word& word) {
  std::string text;
  for (bool quoted : word.quoted) text += quoted ? 'q' : '-';
  return text;
}

struct Split {
  std::u16string text;
  std::string marks;
  bool operator==(const Split&) const = default;
};

std::vector<Split> split(std::u16string_view line) {
  std::vector<Split> words;
  for (const Word& word : command_line::split(line)) {
    EXPECT_EQ(word.quoted.size(), word.text.size());
    words.push_back({word.text, marks(word)});
  }
  return words;
}

void PrintTo(const Split& s, std::ostream* os) { *os << ::testing::PrintToString(s.text) << " " << s.marks; }

TEST(CommandLineSplit, WordsAfterTheProgramsNameByTheRulesOfTheCRuntime) {
  struct Case {
    std::u16string line;
    std::vector<Split> words;
  };
  const Case cases[] = {
      {u"", {}},
      {u"prog", {}},
      {u"prog  ", {}},
      {u"prog a b", {{u"a", "-"}, {u"b", "-"}}},
      {u"prog \t a\tbc  ", {{u"a", "-"}, {u"bc", "--"}}},
      // The program's name: quotes only keep its blanks; a backslash escapes nothing.
      {u"\"C:\\Program Files\\p.exe\" a", {{u"a", "-"}}},
      {u"p\"x y\" a", {{u"a", "-"}}},
      {u"C:\\p.exe\\\" a", {}},
      // Quotes keep blanks and mark what they hold.
      {u"p \"a b\" c", {{u"a b", "qqq"}, {u"c", "-"}}},
      {u"p a\"b c\"d", {{u"ab cd", "-qqq-"}}},
      {u"p \"\"", {{u"", ""}}},
      {u"p \"\" x", {{u"", ""}, {u"x", "-"}}},
      // Inside quotes two quotes are one, and the stretch goes on.
      {u"p \"a\"\"b c\"", {{u"a\"b c", "qqqqq"}}},
      {u"p \"\"\"\"", {{u"\"", "q"}}},
      // Outside quotes they open and close an empty stretch.
      {u"p a\"\"b", {{u"ab", "--"}}},
      // A quote left open runs to the end.
      {u"p \"a b", {{u"a b", "qqq"}}},
      // Backslashes: literal but before a quote, where each pair is one, and
      // an odd one makes the quote literal.
      {u"p a\\\\b \\\\srv\\s\\", {{u"a\\\\b", "----"}, {u"\\\\srv\\s\\", "--------"}}},
      {u"p a\\\"b", {{u"a\"b", "---"}}},
      {u"p a\\\\\"b c\"", {{u"a\\b c", "--qqq"}}},
      {u"p a\\\\\\\"b", {{u"a\\\"b", "----"}}},
      {u"p \"a\\\"b\"", {{u"a\"b", "qqq"}}},
      {u"p \"a\\\\\" b", {{u"a\\", "qq"}, {u"b", "-"}}},
      {u"p a\\\\", {{u"a\\\\", "---"}}},
      // What the expansion looks at: which wildcards were quoted.
      {u"p \"*.c\" *.h i\"n c\"\\*", {{u"*.c", "qqq"}, {u"*.h", "---"}, {u"in c\\*", "-qqq--"}}},
      {u"p \u540d\u524d*.bun", {{u"\u540d\u524d*.bun", "-------"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.line), c.words) << testing::PrintToString(c.line);
}

TEST(CommandLineWildcard, OnlyAnUnquotedWildcardInTheLastPart) {
  struct Case {
    std::u16string typed;  // as it stands on the command line
    std::optional<std::u16string> directory, pattern;
  };
  const Case cases[] = {
      {u"*.c", u"", u"*.c"},
      {u"a?.c", u"", u"a?.c"},
      {u"-?", u"", u"-?"},
      {u"inc\\*.h", u"inc\\", u"*.h"},
      {u"inc/*.h", u"inc/", u"*.h"},
      {u"a/b\\c/*", u"a/b\\c/", u"*"},
      {u"c:*.h", u"c:", u"*.h"},
      {u"c:\\x\\*.h", u"c:\\x\\", u"*.h"},
      {u"\\\\srv\\share\\*.c", u"\\\\srv\\share\\", u"*.c"},
      {u"\"my inc\"\\*.h", u"my inc\\", u"*.h"},
      {u"\\\\?\\C:\\long\\*.c", u"\\\\?\\C:\\long\\", u"*.c"},
      // Taken as typed.
      {u"plain.c", std::nullopt, std::nullopt},
      {u"inc\\", std::nullopt, std::nullopt},
      {u"\"*.c\"", std::nullopt, std::nullopt},
      {u"\"inc\\*.h\"", std::nullopt, std::nullopt},
      {u"a\"*\".c", std::nullopt, std::nullopt},
      {u"*\"?\"", std::nullopt, std::nullopt},
      {u"src\\*\\a.c", std::nullopt, std::nullopt},
      {u"s*/*.c", std::nullopt, std::nullopt},
      {u"s?\\x\\*.c", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<Word> words = command_line::split(u"p " + c.typed);
    ASSERT_EQ(words.size(), 1u) << testing::PrintToString(c.typed);
    std::optional<command_line::Wildcard> found = command_line::find_wildcard(words[0]);
    ASSERT_EQ(found.has_value(), c.pattern.has_value()) << testing::PrintToString(c.typed);
    if (!found) continue;
    EXPECT_EQ(found->directory, *c.directory) << testing::PrintToString(c.typed);
    EXPECT_EQ(found->pattern, *c.pattern) << testing::PrintToString(c.typed);
  }
}

TEST(CommandLineMatch, StarAndQuestionMarkOverWholeNames) {
  struct Case {
    std::u16string pattern, name;
    bool matches;
  };
  const std::u16string clef = u"\U0001D11E";  // one character, two code units
  const Case cases[] = {
      {u"*", u"a", true},
      {u"*", u".hidden", true},
      {u"*.c", u"a.c", true},
      {u"*.c", u".c", true},
      {u"*.c", u"a.c.c", true},
      {u"*.c", u"a.cc", false},
      {u"*.c", u"a.c.h", false},
      {u"*.htm", u"page.html", false},  // the short name PAGE~1.HTM would match; the long name does not
      {u"*.*", u"a.b", true},
      {u"*.*", u"Makefile", false},
      {u"?.c", u"a.c", true},
      {u"?.c", u"ab.c", false},
      {u"?.c", u".c", false},
      {u"a*b*c", u"aXbYc", true},
      {u"a*b*c", u"abc", true},
      {u"a*b*c", u"acb", false},
      {u"a*b*c", u"aXbYcZ", false},
      {u"*a", u"aaa", true},
      {u"*a", u"ab", false},
      {u"**a**", u"bab", true},
      {u"a", u"a", true},
      {u"a", u"ab", false},
      {u"ab", u"a", false},
      {u"*ab", u"aab", true},
      {u"*a?c", u"abcabc", true},
      {u"*a?c", u"abcab", false},
      {u"\u540d*.bun", u"\u540d\u524d.bun", true},
      {u"\u540d?.bun", u"\u540d\u524d.bun", true},
      {u"\u540d?.bun", u"\u540d.bun", false},
      // A surrogate pair is one character: '?' takes both halves, and a '*'
      // never stops between them.
      {u"?", clef, true},
      {u"??", clef, false},
      {u"?x", clef + u"x", true},
      {u"*?x", clef + u"x", true},
      {u"a?b", u"a" + clef + u"b", true},
      {u"a??b", u"a" + clef + u"b", false},
      {u"*" + clef.substr(1), clef, false},
      {std::u16string(30, u'*') + u"*a*a*a*a*b", std::u16string(200, u'a'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(command_line::matches(c.pattern, c.name), c.matches)
        << testing::PrintToString(c.pattern) << " " << testing::PrintToString(c.name);
  }
}

// ASCII upper case, for the tests; the programs fold by the system.
std::u16string ascii_upper(std::u16string_view text) {
  std::u16string upper(text);
  for (char16_t& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return upper;
}

// Directories by the name a word gives them, and which ones were read.
struct FakeDirectories {
  std::map<std::u16string, std::vector<std::u16string>> entries;
  std::vector<std::u16string> read;

  command_line::ListDirectory lister() {
    return [this](std::u16string_view directory) {
      read.emplace_back(directory);
      auto found = entries.find(std::u16string(directory));
      return found == entries.end() ? std::vector<std::u16string>{} : found->second;
    };
  }
};

std::vector<std::u16string> expand(FakeDirectories& dirs, std::u16string_view typed) {
  std::vector<Word> words = command_line::split(u"p " + std::u16string(typed));
  EXPECT_EQ(words.size(), 1u);
  return command_line::expand(words.at(0), dirs.lister(), ascii_upper);
}

using Names = std::vector<std::u16string>;

TEST(CommandLineExpand, MatchingNamesSortedIgnoringCase) {
  FakeDirectories dirs;
  dirs.entries[u""] = {u"b.c", u"C.c", u".", u"..", u"a.c", u"D.C", u"e.cpp", u"f.h", u".hidden.c"};
  // By code units C.c and D.C would come before a.c.
  EXPECT_EQ(expand(dirs, u"*.c"), (Names{u".hidden.c", u"a.c", u"b.c", u"C.c", u"D.C"}));
  EXPECT_EQ(expand(dirs, u"?.C"), (Names{u"a.c", u"b.c", u"C.c", u"D.C"}));
  EXPECT_EQ(expand(dirs, u"E*"), (Names{u"e.cpp"}));
  EXPECT_EQ(dirs.read, (Names{u"", u"", u""}));
  // "." and ".." are never given, even to a pattern that they match.
  EXPECT_EQ(expand(dirs, u"*").size(), 7u);
  EXPECT_EQ(expand(dirs, u".*"), (Names{u".hidden.c"}));
  // Two names that differ only in case (a directory that tells them apart):
  // by their code units.
  dirs.entries[u""] = {u"x.c", u"a.c", u"A.c"};
  EXPECT_EQ(expand(dirs, u"*.c"), (Names{u"A.c", u"a.c", u"x.c"}));
}

TEST(CommandLineExpand, TheDirectoryPartAsTyped) {
  FakeDirectories dirs;
  dirs.entries[u"inc\\"] = {u"b.h", u"a.h", u"a.hpp"};
  dirs.entries[u"inc/"] = dirs.entries[u"inc\\"];
  dirs.entries[u"my inc\\"] = dirs.entries[u"inc\\"];
  dirs.entries[u"c:"] = {u"z.h"};
  EXPECT_EQ(expand(dirs, u"inc\\*.h"), (Names{u"inc\\a.h", u"inc\\b.h"}));
  EXPECT_EQ(expand(dirs, u"inc/*.h"), (Names{u"inc/a.h", u"inc/b.h"}));
  EXPECT_EQ(expand(dirs, u"\"my inc\"\\a*"), (Names{u"my inc\\a.h", u"my inc\\a.hpp"}));
  EXPECT_EQ(expand(dirs, u"c:*.h"), (Names{u"c:z.h"}));
  EXPECT_EQ(dirs.read, (Names{u"inc\\", u"inc/", u"my inc\\", u"c:"}));
}

TEST(CommandLineExpand, AWordThatMatchesNothingOrIsQuotedStaysAsTyped) {
  FakeDirectories dirs;
  dirs.entries[u""] = {u"page.html", u"a.c"};
  dirs.entries[u"inc\\"] = {u"a.h"};
  EXPECT_EQ(expand(dirs, u"*.htm"), (Names{u"*.htm"}));
  EXPECT_EQ(expand(dirs, u"none\\*.c"), (Names{u"none\\*.c"}));
  EXPECT_EQ(dirs.read, (Names{u"", u"none\\"}));
  dirs.read.clear();
  EXPECT_EQ(expand(dirs, u"\"*.c\""), (Names{u"*.c"}));
  EXPECT_EQ(expand(dirs, u"\"inc\\*.h\""), (Names{u"inc\\*.h"}));
  EXPECT_EQ(expand(dirs, u"a\"*\""), (Names{u"a*"}));
  EXPECT_EQ(expand(dirs, u"i*\\a.h"), (Names{u"i*\\a.h"}));
  EXPECT_EQ(expand(dirs, u"a.c"), (Names{u"a.c"}));
  EXPECT_TRUE(dirs.read.empty());
}

TEST(CommandLineExpand, TheWholeLineKeepsTheOrderOfItsWords) {
  FakeDirectories dirs;
  dirs.entries[u""] = {u"b.bun", u"A.bun", u"x.c"};
  dirs.entries[u"inc\\"] = {u"b.h", u"a.h"};
  EXPECT_EQ(command_line::expand_all(u"srcfilter.exe -q -d out inc\\*.h \"*.c\" *.c", dirs.lister(), ascii_upper),
            (Names{u"-q", u"-d", u"out", u"inc\\a.h", u"inc\\b.h", u"*.c", u"x.c"}));
  // modsplit's bundle is its last argument, after the expansion.
  EXPECT_EQ(command_line::expand_all(u"modsplit -o my.lib *.bun", dirs.lister(), ascii_upper),
            (Names{u"-o", u"my.lib", u"A.bun", u"b.bun"}));
  EXPECT_TRUE(command_line::expand_all(u"\"modsplit *.bun\"", dirs.lister(), ascii_upper).empty());
}

}  // namespace
