// SPDX-License-Identifier: MIT
// Where each operand of a tree run goes, and the progress line.
#include "tree_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using srcfilter::Refusal;

// A ".." is refused only as a whole part of the path, so "..x/a..c" passes; "-" alone is standard
// input, while "./-" is a file of that name.
TEST(TreeRun, PlacesEachOperandAsCpParentsDoes) {
  struct Case {
    std::string dir;
    std::string input;
    Refusal refusal;
    std::string output;
  } cases[] = {
      {"out", "a.c", Refusal::None, "out/a.c"},
      {"out", "./src/a.c", Refusal::None, "out/src/a.c"},
      {"out", "/usr/include/x.h", Refusal::None, "out/usr/include/x.h"},
      {"out", "src//./sub/./x.h", Refusal::None, "out/src/sub/x.h"},
      {"out/", "a.c", Refusal::None, "out/a.c"},
      {"out//", "a.c", Refusal::None, "out/a.c"},
      {"/", "a.c", Refusal::None, "/a.c"},
      {".", "./a.c", Refusal::None, "a.c"},
      {"./", "src/a.c", Refusal::None, "src/a.c"},
      {"out", "./-", Refusal::None, "out/-"},
      {"out", "..x/a..c", Refusal::None, "out/..x/a..c"},
      {"out", "../a.c", Refusal::ParentPart, ""},
      {"out", "src/../a.c", Refusal::ParentPart, ""},
      {"out", "src/..", Refusal::ParentPart, ""},
      {"out", "-", Refusal::StandardInput, ""},
  };
  // Each operand is placed alone, so no case can clash with another's output.
  for (const Case& c : cases) {
    std::vector<srcfilter::Placement> placed = srcfilter::place_inputs(c.dir, {c.input});
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].refusal, c.refusal) << c.dir << " " << c.input;
    EXPECT_EQ(placed[0].output, c.output) << c.dir << " " << c.input;
  }
}

// Operands clash by the output they lead to, not by spelling: "/b.c" and "b.c" both become
// "out/b.c", so the fourth is refused and its first is index 1.
TEST(TreeRun, RefusesASecondNameOfTheSameOutputAndNamesTheFirst) {
  std::vector<srcfilter::Placement> placed = srcfilter::place_inputs(
      "out", {"a.c", "b.c", "./a.c", "/b.c", "c.c", "a.c", ".//c.c"});
  const Refusal expected[] = {Refusal::None, Refusal::None,  Refusal::Twice, Refusal::Twice,
                              Refusal::None, Refusal::Twice, Refusal::Twice};
  // Indexes into the operand list, compared only where the refusal is Twice; the other zeros are
  // fillers.
  const std::size_t first[] = {0, 0, 0, 1, 0, 0, 4};
  ASSERT_EQ(placed.size(), std::size(expected));
  for (std::size_t k = 0; k < placed.size(); ++k) {
    EXPECT_EQ(placed[k].refusal, expected[k]) << k;
    if (expected[k] == Refusal::Twice) {
      EXPECT_EQ(placed[k].first, first[k]) << k;
    }
  }
}

TEST(TreeRun, TheProgressLineSaysFilesAndMegabytes) {
  EXPECT_EQ(srcfilter::progress_line(0, 2000, 0), "\rsrcfilter: 0 of 2000 files, 0.0 MB ");
  // A megabyte is 1,000,000 bytes here, so 45,650,000 is 45.65 and shows as 45.6; the leading CR
  // returns to the line's start.
  EXPECT_EQ(srcfilter::progress_line(123, 2000, 45'650'000), "\rsrcfilter: 123 of 2000 files, 45.6 MB ");
}

// The count depends on the machine, so only its lower bound is checked.
TEST(TreeRun, AtLeastOneProcessor) { EXPECT_GE(srcfilter::available_processors(), 1u); }

}  // namespace
