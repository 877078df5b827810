// SPDX-License-Identifier: MIT
#include "build_script.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ChooseTemplate, TheCharacterAfterTheFirstDotDecides) {
  using modsplit::Template;
  struct Case {
    std::string name;
    Template which;
    std::string base;
  } cases[] = {
      {"foo.c", Template::C, "foo"},           {"foo.CPP", Template::C, "foo"},
      {"foo.cxx", Template::C, "foo"},         {"foo.asm", Template::Other, "foo"},
      {"foo.mac", Template::Other, "foo"},     {"foo", Template::Other, "foo"},
      {"foo.", Template::Other, "foo"},        {"a.b.c", Template::Other, "a"},
      {"x.c.old", Template::C, "x"},           {"src.old\\foo.c", Template::Other, "src"},
      {"..\\foo.c", Template::Other, ""},      {"sub\\foo.c", Template::C, "sub\\foo"},
      {".c", Template::C, ""},                 {"foo ", Template::Other, "foo "},
      {"foo.c ", Template::C, "foo"},
  };
  EXPECT_EQ(modsplit::template_file(Template::C).name, "crel.bat");
  EXPECT_EQ(modsplit::template_file(Template::Other).name, "arel.bat");
  for (const Case& c : cases) {
    modsplit::TemplateChoice choice = modsplit::choose_template(c.name);
    EXPECT_EQ(choice.which, c.which) << c.name;
    EXPECT_EQ(choice.base_name, c.base) << c.name;
  }
}

TEST(ReplaceAll, ScansLeftToRightWithoutOverlapOrRescanning) {
  struct Case {
    std::string source, pattern, replacement, result;
  } cases[] = {
      {"cc %1.c", "%1", "str", "cc str.c"},
      {"%1%1", "%1", "ab", "abab"},
      {"%%1", "%1", "x", "%x"},
      {"%3 %2", "%1", "x", "%3 %2"},
      {"%1", "%1", "%1%1", "%1%1"},
      {"aaa", "aa", "b", "ba"},
      {"", "%1", "x", ""},
      {"no pattern", "%1", "x", "no pattern"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(modsplit::replace_all(c.source, c.pattern, c.replacement), c.result) << c.source;
  }
}

TEST(ExpandLine, FillsTheBaseNameFirstAndThenTheLibrary) {
  EXPECT_EQ(modsplit::expand_line("lib %2 +%1", "str", "newlib.lib"), "lib newlib.lib +str");
  // A "%2" brought in by the base name is replaced too; a "%1" in the library is not.
  EXPECT_EQ(modsplit::expand_line("%1", "a%2", "lib"), "alib");
  EXPECT_EQ(modsplit::expand_line("%2", "a", "x%1.lib"), "x%1.lib");
  std::string long_line(600, 'z');
  long_line.replace(510, 2, "%1");
  std::string expected(600, 'z');
  expected.replace(510, 2, "module_name");
  EXPECT_EQ(modsplit::expand_line(long_line, "module_name", "l"), expected);
}

}  // namespace
