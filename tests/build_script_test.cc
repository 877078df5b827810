#include "build_script.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ChooseTemplate, TheCharacterAfterTheFirstDotDecides) {
  struct Case {
    std::string name;
    std::string_view template_name;
    std::string base;
  } cases[] = {
      {"foo.c", "crel.bat", "foo"},       {"foo.CPP", "crel.bat", "foo"},
      {"foo.cxx", "crel.bat", "foo"},     {"foo.asm", "arel.bat", "foo"},
      {"foo.mac", "arel.bat", "foo"},     {"foo", "arel.bat", "foo"},
      {"foo.", "arel.bat", "foo"},        {"a.b.c", "arel.bat", "a"},
      {"x.c.old", "crel.bat", "x"},       {"src.old\\foo.c", "arel.bat", "src"},
      {"..\\foo.c", "arel.bat", ""},      {"sub\\foo.c", "crel.bat", "sub\\foo"},
      {".c", "crel.bat", ""},             {"foo ", "arel.bat", "foo "},
      {"foo.c ", "crel.bat", "foo"},
  };
  for (const Case& c : cases) {
    modsplit::TemplateChoice choice = modsplit::choose_template(c.name);
    EXPECT_EQ(choice.template_name, c.template_name) << c.name;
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
