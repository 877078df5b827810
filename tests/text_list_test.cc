// SPDX-License-Identifier: MIT
#include "text_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using modsplit::TextList;

// Takes `text` by value, so each call works on its own copy: list_write adds the lines to that
// copy, and the caller's string and the list stay ready for the next check.
std::string written(const TextList& list, std::string text = {}) {
  modsplit::list_write(list, text);
  return text;
}

TEST(TextList, WritesLinesInOrderEachWithALineEnd) {
  TextList list;
  EXPECT_EQ(written(list), "");
  EXPECT_EQ(written(list, "kept"), "kept") << "a list without lines adds nothing";
  for (const char* line : {"", "a", "", "b"}) modsplit::list_append(list, line);
  EXPECT_EQ(written(list), "\na\n\nb\n");
  EXPECT_EQ(written(list, "x\n"), "x\n\na\n\nb\n") << "after what the text held";
}

}  // namespace
