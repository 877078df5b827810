// SPDX-License-Identifier: MIT
#include "bundle_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using modsplit::LineKind;

// The second character decides: another dash makes a header whatever follows, and anything else
// makes a module. A dash alone is content, and so is a line with a blank before its dash. Blanks
// around the name are dropped but those inside stay, as in "a b.c". "-\t" is still a module, with
// an empty name, so the caller has to deal with that.
TEST(ClassifyLine, DirectivesAreTwoOrMoreCharactersBeginningWithADash) {
  struct Case {
    std::string line;
    LineKind kind;
    std::string name;
  } cases[] = {
      {"--", LineKind::Header, ""},
      {"--i;", LineKind::Header, ""},
      {"-a.c", LineKind::Module, "a.c"},
      {"-  main.c", LineKind::Module, "main.c"},
      {"-\t x.c ", LineKind::Module, "x.c"},  // trailing blanks are dropped
      {"-one.c  \t \t", LineKind::Module, "one.c"},
      {"-a b.c", LineKind::Module, "a b.c"},
      {"-1,", LineKind::Module, "1,"},
      {"-\t", LineKind::Module, ""},  // a blank name, which cannot be created
      {"-", LineKind::Content, ""},
      {"", LineKind::Content, ""},
      {" -a.c", LineKind::Content, ""},
      {"int a;", LineKind::Content, ""},
  };
  for (const Case& c : cases) {
    modsplit::BundleLine got = modsplit::classify_line(c.line);
    EXPECT_EQ(got.kind, c.kind) << c.line;
    EXPECT_EQ(got.name, c.name) << c.line;
  }
}

// The result is an offset into the text: "\t\t x y" gives 3, past two tabs and a space. Empty and
// all-blank text give no value rather than 0, which already means that the text begins with a
// non-blank.
TEST(SkipBlanks, FindsTheFirstNonBlankAndKeepsTrailingBlanks) {
  struct Case {
    std::string text;
    std::optional<std::size_t> pos;
  } cases[] = {
      {" \tname ", 2},      {"name", 0},        {"  ", std::nullopt},
      {"\t", std::nullopt}, {"", std::nullopt}, {"\t\t x y", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(modsplit::skip_blanks(c.text), c.pos) << c.text;
}

}  // namespace
