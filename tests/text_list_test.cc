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

TEST(SkipBlanks, FindsTheFirstNonBlankAndKeepsTrailingBlanks) {
  struct Case {
    std::string text;
    std::optional<std::size_t> pos;
  } cases[] = {
      {" \tname ", 2}, {"name", 0}, {"  ", std::nullopt}, {"\t", std::nullopt},
      {"", std::nullopt}, {"\t\t x y", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(modsplit::skip_blanks(c.text), c.pos) << c.text;
}

TEST(TextList, WritesEntriesInOrderEachAsALine) {
  TextList list;
  EXPECT_EQ(written(list), "");
  ASSERT_TRUE(modsplit::list_start(list, ""));
  ASSERT_TRUE(modsplit::list_append(list, "a"));
  ASSERT_TRUE(modsplit::list_append(list, "b"));
  EXPECT_EQ(written(list), "\r\na\r\nb\r\n");

  modsplit::list_clear(list);
  EXPECT_TRUE(list.entries.empty());
  EXPECT_EQ(written(list), "");
}

TEST(TextList, PrependReadsBackNewestFirstAndStartReplacesTheList) {
  TextList list;
  ASSERT_TRUE(modsplit::list_start(list, "first node"));
  for (const char* entry : {"one", "two", "three"}) ASSERT_TRUE(modsplit::list_prepend(list, entry));
  EXPECT_EQ(written(list), "three\r\ntwo\r\none\r\nfirst node\r\n");

  ASSERT_TRUE(modsplit::list_start(list, ""));
  EXPECT_EQ(written(list), "\r\n");
}

}  // namespace
