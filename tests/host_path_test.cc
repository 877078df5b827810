// SPDX-License-Identifier: MIT
#include "host_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using charset::Charset;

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
      {"\x95\x7f\\x", "\x95\x7f/x"},               // 0x7F closes no pair: the lead byte stands alone
      {"\x95\x20\\x", "\x95\x20/x"},               // nor does a space
      {"\x95\xfd\\x", "\x95\xfd/x"},               // nor 0xFD
      {"\x95\x40\\x", "\x95\x40/x"},               // 0x40 does, and the backslash after it separates
  };
  // On Windows the name is decoded instead, which tests/windows.sh checks by
  // the files it makes.
  for (const Case& c : cases) {
#ifndef _WIN32
    EXPECT_EQ(modsplit::host_path(c.name, Charset::ShiftJis), c.posix) << c.name;
    EXPECT_EQ(modsplit::command_line_path(c.name, Charset::ShiftJis), c.posix) << c.name;
#endif
  }
}

TEST(HostPath, InUtf8AndSingleByteEveryBackslashSeparates) {
  for (Charset set : {Charset::Utf8, Charset::SingleByte}) {
#ifndef _WIN32
    EXPECT_EQ(modsplit::host_path("\xc4\x81\\x\\\x95\x5c.c", set), "\xc4\x81/x/\x95/.c");
#endif
    EXPECT_EQ(modsplit::last_separator("\x95\x5c.c", set), 1u);
  }
}

TEST(LastSeparator, FindsTheLastBackslashOrSlashThatSeparates) {
  struct Case {
    std::string name;
    std::optional<std::size_t> at;
  } cases[] = {
      {"foo.c", std::nullopt},      {"a\\b.c", 1},      {"a/b\\c", 3},     {"a\\b/c", 3},
      {"\x95\x5c.c", std::nullopt}, {"d\\\x95\x5c", 1}, {"\x95\x7f\\", 2}, {"\\", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(modsplit::last_separator(c.name, Charset::ShiftJis), c.at) << c.name;
}

}  // namespace
