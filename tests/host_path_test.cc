#include "host_path.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
