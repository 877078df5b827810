// SPDX-License-Identifier: MIT
#include "build_script.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fake_file_system.h"

namespace {

using charset::Charset;
using modsplit::Template;

// The name is cut at the first dot after its last separator. What stands before the dot,
// directories included, is the base name, and the one character after it picks the template: C for
// "c" in either case, Other for the rest. So "a.b.c" is cut before ".b" and gives Other with base
// "a", while "x.c.old" gives C with base "x". Without a dot in the last component the whole name
// is the base.
TEST(ChooseTemplate, TheCharacterAfterTheFirstDotOfTheLastComponentDecides) {
  struct Case {
    std::string name;
    Template which;
    std::string base;
  } cases[] = {
      {"foo.c", Template::C, "foo"},
      {"foo.CPP", Template::C, "foo"},
      {"foo.cxx", Template::C, "foo"},
      {"foo.asm", Template::Other, "foo"},
      {"foo.mac", Template::Other, "foo"},
      {"foo", Template::Other, "foo"},
      {"foo.", Template::Other, "foo"},
      {"a.b.c", Template::Other, "a"},
      {"x.c.old", Template::C, "x"},
      {".c", Template::C, ""},
      {"sub\\foo.c", Template::C, "sub\\foo"},
      {"src.old\\foo.c", Template::C, "src.old\\foo"},
      {"..\\up.c", Template::C, "..\\up"},
      {"sub.d\\io.asm", Template::Other, "sub.d\\io"},
      {"sub.d\\noext", Template::Other, "sub.d\\noext"},
      {"a.b/c.d\\e", Template::Other, "a.b/c.d\\e"},
      {"x.y\\z/w.c", Template::C, "x.y\\z/w"},
      {"dir\\", Template::Other, "dir\\"},
      {"\x95\x5c.c", Template::C, "\x95\x5c"},  // one Shift_JIS character, then ".c"
      {"a.x\\\x95\x5c.c", Template::C, "a.x\\\x95\x5c"},
  };
  EXPECT_EQ(modsplit::template_file(Template::C).name, "crel.bat");
  EXPECT_EQ(modsplit::template_file(Template::Other).name, "arel.bat");
  for (const Case& c : cases) {
    modsplit::TemplateChoice choice = modsplit::choose_template(c.name, Charset::ShiftJis);
    EXPECT_EQ(choice.which, c.which) << c.name;
    EXPECT_EQ(choice.base_name, c.base) << c.name;
  }
  // Read as UTF-8, the 0x5C after 0x95 separates: the last component is ".c".
  modsplit::TemplateChoice utf8 = modsplit::choose_template("a.x\\\x95\x5c.c", Charset::Utf8);
  // The result is the same as under Shift_JIS, because both readings cut at the same dot. The next
  // name is the one with no dot at all.
  EXPECT_EQ(utf8.which, Template::C);
  EXPECT_EQ(utf8.base_name, "a.x\\\x95\x5c");
  utf8 = modsplit::choose_template("\x95\x5cx", Charset::Utf8);
  EXPECT_EQ(utf8.which, Template::Other);
  EXPECT_EQ(modsplit::choose_template("\x95\x5c.asm", Charset::SingleByte).base_name, "\x95\x5c");
}

// At each position the patterns are tried, and after a match the scan goes on behind the matched
// text, never inside what was put in. "aaa" with "aa" to "b" takes the first two characters and
// leaves the third: "ba". In "%%1" the first "%" matches nothing and is copied, then "%1" is
// replaced. The swap of "%1" and "%2" needs the single pass: one replacement after the other would
// give "%1 %1". An empty pattern matches nowhere.
TEST(ReplaceAll, ScansLeftToRightOnceWithoutOverlapOrRescanning) {
  struct Case {
    std::string source;
    std::vector<modsplit::Replacement> replacements;
    std::string result;
  } cases[] = {
      {"cc %1.c", {{"%1", "str"}}, "cc str.c"},
      {"%1%1", {{"%1", "ab"}}, "abab"},
      {"%%1", {{"%1", "x"}}, "%x"},
      {"%3 %2", {{"%1", "x"}}, "%3 %2"},
      {"%1", {{"%1", "%1%1"}}, "%1%1"},
      {"aaa", {{"aa", "b"}}, "ba"},
      {"", {{"%1", "x"}}, ""},
      {"no pattern", {{"%1", "x"}}, "no pattern"},
      {"%1 %2", {{"%1", "%2"}, {"%2", "%1"}}, "%2 %1"},  // neither text is scanned again
      {"%2%1", {{"%1", "a"}, {"%2", "b"}}, "ba"},
      {"x", {{"", "never"}}, "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(modsplit::replace_all(c.source, c.replacements), c.result) << c.source;
  }
}

// "%1" takes the base name, the second argument, and "%2" the library, the third.
TEST(ExpandLine, FillsBothParametersInOnePass) {
  EXPECT_EQ(modsplit::expand_line("lib %2 +%1", "str", "newlib.lib"), "lib newlib.lib +str");
  // A "%2" in the base name, and a "%1" in the library, stay as they are.
  EXPECT_EQ(modsplit::expand_line("cc -c %1.c", "a%2b", "L"), "cc -c a%2b.c");
  EXPECT_EQ(modsplit::expand_line("%2", "a", "x%1.lib"), "x%1.lib");
  // The parameter stands at offsets 510 and 511 of a line of 600 characters. The 11 characters of
  // the name replace 2, so 609 come out, with nothing cut at a fixed length.
  std::string long_line(600, 'z');
  long_line.replace(510, 2, "%1");
  std::string expected(600, 'z');
  expected.replace(510, 2, "module_name");
  EXPECT_EQ(modsplit::expand_line(long_line, "module_name", "l"), expected);
}

// The script writer on its own, over files in memory.
struct Written {
  modsplit::RunOutcome result;
  std::string script;
};

// Runs write_build_script over templates that the test put in `files`, always with "my.lib" and
// Shift_JIS. Only the script's handle is closed here, so the count of open files is 0 only if the
// writer closed every template it opened, also when it failed. The script is read while `out`
// still exists: its text must have reached the file without waiting for the destructor.
Written write_script(testfs::FakeFileSystem& files, const std::vector<std::string>& names,
                     modsplit::ScriptOrder order = modsplit::ScriptOrder::Bundle) {
  modsplit::TextList modules;
  for (const std::string& name : names) modsplit::list_append(modules, name);
  modsplit::Opened script = files.open_write("out.bat");
  modsplit::TextOutput out(files);
  out.attach(script.handle);
  Written w;
  w.result = modsplit::write_build_script(files, {modules, "my.lib", order, Charset::ShiftJis}, out);
  files.close(script.handle);
  w.script = files.files()["out.bat"];
  EXPECT_EQ(files.open_count(), 0u);
  return w;
}

// Reversed order takes c.cpp, b.asm and a.c, each with the whole of its template. Line ends come
// out as CR LF whatever the template has: the last line of crel.bat, which has none, gets one, and
// the empty line of AREL.BAT is kept. That template is also found under its upper case name alone.
TEST(WriteBuildScript, UsesEachTemplateForItsModulesInTheOrderAskedFor) {
  testfs::FakeFileSystem files;
  files.add_file("crel.bat", "cc %1\r\nlib %2 +%1");
  files.add_file("AREL.BAT", "as %1\n\n");
  Written w = write_script(files, {"a.c", "b.asm", "c.cpp"}, modsplit::ScriptOrder::Reversed);
  EXPECT_FALSE(w.result.problem);
  EXPECT_TRUE(w.result.warnings.empty());
  EXPECT_EQ(w.script, "cc c\r\nlib my.lib +c\r\nas b\r\n\r\ncc a\r\nlib my.lib +a\r\n");
}

TEST(WriteBuildScript, TheLowerCaseTemplateWinsAndADirectoryIsNoTemplate) {
  testfs::FakeFileSystem files;
  files.add_file("crel.bat", "lower %1\n");
  files.add_file("CREL.BAT", "upper %1\n");
  files.add_directory("arel.bat");
  files.add_file("AREL.BAT", "never %1\n");
  Written w = write_script(files, {"a.c", "b.asm", "c"});
  EXPECT_EQ(w.script, "lower a\r\n");
  EXPECT_EQ(w.result.warnings,
            std::vector<std::string>{
                "modsplit: warning: no arel.bat: 2 module(s) get no commands (looked in /work/lib)"});
}

// The first module, a.asm, has a template that can be read, yet the script stays empty: both
// templates have to be read before the first command is written.
TEST(WriteBuildScript, ATemplateThatCannotBeReadWritesNothing) {
  testfs::FakeFileSystem files;
  files.add_file("arel.bat", "as %1\n");
  files.add_file("crel.bat", "cc %1\n");
  files.fail_read("crel.bat", EIO);
  Written w = write_script(files, {"a.asm", "b.c"});
  // Asserted, not expected, because the lines below dereference the problem.
  ASSERT_TRUE(w.result.problem);
  EXPECT_EQ(w.result.problem->failure, modsplit::Failure::CantReadInput);
  EXPECT_EQ(w.result.problem->name, "crel.bat");
  EXPECT_EQ(w.result.problem->error, EIO);
  EXPECT_EQ(w.script, "");
}

}  // namespace
