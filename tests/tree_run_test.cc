// SPDX-License-Identifier: MIT
// Where each operand of a tree run goes, and the progress line.
#include "tree_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using srcfilter::Refusal;

TEST(TreeRun, PlacesEachOperandAsCpParentsDoes) {
  struct Case {
    std::string input;
    Refusal refusal;
    // Empty for each refused operand. Otherwise it is the operand without a leading '/', "." parts
    // or repeated slashes.
    std::string output;
  } cases[] = {
      {"a.c", Refusal::None, "a.c"},
      {"./src/a.c", Refusal::None, "src/a.c"},
      {"/usr/include/x.h", Refusal::None, "usr/include/x.h"},
      {"src//./sub/./x.h", Refusal::None, "src/sub/x.h"},
      {"./-", Refusal::None, "-"},
      {"..x/a..c", Refusal::None, "..x/a..c"},
      {"../a.c", Refusal::ParentPart, ""},
      {"src/../a.c", Refusal::ParentPart, ""},
      {"src/..", Refusal::ParentPart, ""},
      {"-", Refusal::StandardInput, ""},
  };
  for (const Case& c : cases) {
    // Each operand is placed in a call of its own, so "a.c" and "./src/a.c" can't be refused
    // because of another row of the table.
    std::vector<srcfilter::Placement> placed = srcfilter::place_inputs({c.input});
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].refusal, c.refusal) << c.input;
    EXPECT_EQ(placed[0].output, c.output) << c.input;
  }
}

TEST(TreeRun, NamesTheOutputDirectoryAsItsFilesBegin) {
  // Trailing slashes shrink to one and the root keeps its only one, while the current directory
  // gives an empty prefix, so a file name can be appended to the result directly.
  const std::pair<std::string, std::string> cases[] = {
      {"out", "out/"}, {"out/", "out/"}, {"out//", "out/"}, {"/", "/"}, {".", ""}, {"./", ""}, {"o", "o/"}};
  for (const auto& [dir, prefix] : cases) EXPECT_EQ(srcfilter::directory_prefix(dir), prefix) << dir;
}

TEST(TreeRun, RefusesASecondNameOfTheSameOutputAndNamesTheFirst) {
  std::vector<srcfilter::Placement> placed = srcfilter::place_inputs(
      {"a.c", "b.c", "./a.c", "/b.c", "c.c", "a.c", ".//c.c"});
  const Refusal expected[] = {Refusal::None, Refusal::None,  Refusal::Twice, Refusal::Twice,
                              Refusal::None, Refusal::Twice, Refusal::Twice};
  // The index of the operand that took the output first, not of the latest one: the "a.c" at 5
  // names 0, though 2 was the same file too. The zeros beside Refusal::None are fillers and are
  // not compared.
  const std::size_t first[] = {0, 0, 0, 1, 0, 0, 4};
  ASSERT_EQ(placed.size(), std::size(expected));
  for (std::size_t k = 0; k < placed.size(); ++k) {
    EXPECT_EQ(placed[k].refusal, expected[k]) << k;
    if (expected[k] == Refusal::Twice) {
      EXPECT_EQ(placed[k].first, first[k]) << k;
    }
  }
}

TEST(TreeRun, AnOperandThatCannotBeReadClaimsNoOutput) {
  // One entry for each operand, in the same order. Operand 0 can't be read, so operand 1 takes
  // "a.c" unrefused, and operand 2 is refused with 1, not 0, as the first.
  const std::vector<bool> readable = {false, true, true};
  std::vector<srcfilter::Placement> placed = srcfilter::place_inputs({"a.c", "./a.c", "a.c"}, &readable);
  EXPECT_EQ(placed[0].refusal, Refusal::None);
  EXPECT_EQ(placed[1].refusal, Refusal::None);
  EXPECT_EQ(placed[1].output, "a.c");
  EXPECT_EQ(placed[2].refusal, Refusal::Twice);
  EXPECT_EQ(placed[2].first, 1u);
}

TEST(TreeRun, TheProgressLineSaysFilesAndMegabytes) {
  EXPECT_EQ(srcfilter::progress_line(0, 2000, 0), "\rsrcfilter: 0 of 2000 files, 0.0 MB ");
  // A megabyte is a million bytes here: with 1,048,576 bytes to the megabyte the same count would
  // read 43.5.
  EXPECT_EQ(srcfilter::progress_line(123, 2000, 45'650'000), "\rsrcfilter: 123 of 2000 files, 45.6 MB ");
  // On a narrow terminal it stops a column short of the edge: a full line would wrap.
  EXPECT_EQ(srcfilter::progress_line(123, 2000, 45'650'000, 20), "\rsrcfilter: 123 of 2");
  // The leading CR takes no column, so this line fills 32 of the 80 and comes out whole, its last
  // blank included.
  EXPECT_EQ(srcfilter::progress_line(1, 2, 0, 80), "\rsrcfilter: 1 of 2 files, 0.0 MB ");
}

TEST(TreeRun, AtLeastOneProcessor) { EXPECT_GE(srcfilter::available_processors(), 1u); }

}  // namespace
