// SPDX-License-Identifier: MIT
#include "text_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "test_util.h"

namespace {

using modsplit::TextList;

std::string written(const TextList& list) {
  testutil::ScratchDir dir;
  std::string path = (dir.path() / "out").string();
  {
    std::optional<textstream::TextWriter> out = textstream::TextWriter::create(path);
    modsplit::list_write(list, *out);
    EXPECT_TRUE(out->close());
  }
  return testutil::read_file(path);
}

TEST(TextList, WritesLinesInOrderEachWithALineEnd) {
  TextList list;
  EXPECT_EQ(written(list), "");
  for (const char* line : {"a", "", "b"}) modsplit::list_append(list, line);
  EXPECT_EQ(written(list), "a\r\n\r\nb\r\n");
}

}  // namespace
