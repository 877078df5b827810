// SPDX-License-Identifier: MIT
#include "host_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_util.h"

namespace {

TEST(HostPath, BackslashSeparatesDirectoriesButNotInsideAShiftJisCharacter) {
  struct Case {
    std::string name, posix;
  } cases[] = {
      {"plain.c", "plain.c"},
      {"sub\\foo.c", "sub/foo.c"},
      {"..\\a\\b.c", "../a/b.c"},
      {"\x95\x5c.c", "\x95\x5c.c"},                // the second byte of a kanji
      {"sub\\\x95\x5c\\x.c", "sub/\x95\x5c/x.c"},  // a separator after it still counts
      {"\x80\\\xa0\\\xfd\\", "\x80/\xa0/\xfd/"},   // not lead bytes
      {"\x81\\\xfc\\", "\x81\\\xfc\\"},            // lead bytes at both ends of the range
      {"\x95", "\x95"},                            // a lead byte at the end
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    EXPECT_EQ(modsplit::host_path(c.name), c.name);
#else
    EXPECT_EQ(modsplit::host_path(c.name), c.posix) << c.name;
#endif
  }
}

TEST(SameFile, SeesThroughSpellingsAndLinks) {
  testutil::ScratchDir dir;
  namespace fs = std::filesystem;
  dir.write("b.txt", "x");
  dir.write("other", "x");
  fs::create_directory(dir.path() / "sub");
  fs::create_symlink("b.txt", dir.path() / "soft");
  fs::create_hard_link(dir.path() / "b.txt", dir.path() / "hard");
  const std::string b = (dir.path() / "b.txt").string();
  auto at = [&](const char* name) { return (dir.path() / name).string(); };
  EXPECT_TRUE(modsplit::same_file(b, b));
  EXPECT_TRUE(modsplit::same_file(b, at("sub/../b.txt")));
  EXPECT_TRUE(modsplit::same_file(b, at("./soft")));
  EXPECT_TRUE(modsplit::same_file(b, at("hard")));
  EXPECT_FALSE(modsplit::same_file(b, at("other")));
  EXPECT_FALSE(modsplit::same_file(b, at("missing")));
  EXPECT_FALSE(modsplit::same_file(at("missing"), at("missing")));
}

}  // namespace
