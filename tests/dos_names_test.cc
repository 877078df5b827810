// SPDX-License-Identifier: MIT
#include "dos_names.h"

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
    EXPECT_EQ(dos_names::host_path(c.name, Charset::ShiftJis), c.posix) << c.name;
    EXPECT_EQ(dos_names::command_line_path(c.name, Charset::ShiftJis), c.posix) << c.name;
#endif
  }
}

TEST(HostPath, InUtf8AndSingleByteEveryBackslashSeparates) {
  for (Charset set : {Charset::Utf8, Charset::SingleByte}) {
#ifndef _WIN32
    EXPECT_EQ(dos_names::host_path("\xc4\x81\\x\\\x95\x5c.c", set), "\xc4\x81/x/\x95/.c");
#endif
    EXPECT_EQ(dos_names::last_separator("\x95\x5c.c", set), 1u);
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
  for (const Case& c : cases) EXPECT_EQ(dos_names::last_separator(c.name, Charset::ShiftJis), c.at) << c.name;
}

}  // namespace

// The bytes that no DOS file name holds, found by position; a Shift_JIS pair
// is one character whatever its second byte looks like.
TEST(FirstByteDosNamesRefuse, FindsTheFirstOneOutsideAShiftJisPair) {
  struct Case {
    std::string name;
    Charset set;
    std::optional<std::size_t> at;
  } cases[] = {
      {"foo.c", Charset::ShiftJis, std::nullopt},
      {"sub\\dir/foo.c", Charset::ShiftJis, std::nullopt},  // separators
      {"..\\up.c", Charset::ShiftJis, std::nullopt},
      {"$exec~1.bat", Charset::ShiftJis, std::nullopt},
      {"c:foo.c", Charset::ShiftJis, std::nullopt},  // a drive
      {"C:\\sub\\foo.c", Charset::ShiftJis, std::nullopt},
      {"\x7f.c", Charset::ShiftJis, std::nullopt},  // DEL is no control byte to DOS
      {"1;", Charset::ShiftJis, 1},
      {"a b.c", Charset::ShiftJis, 1},
      {"x=y+1,", Charset::ShiftJis, 1},
      {"a\tb.c", Charset::ShiftJis, 1},
      {std::string("\x01", 1), Charset::ShiftJis, 0},
      {"\x1f", Charset::ShiftJis, 0},
      {"sub:foo.c", Charset::ShiftJis, 3},  // no drive
      {"1:foo.c", Charset::ShiftJis, 1},
      {"c:d:e.c", Charset::ShiftJis, 3},
      {"\"q\"", Charset::ShiftJis, 0},
      {"*.c", Charset::ShiftJis, 0},
      {"a<b>c", Charset::ShiftJis, 1},
      {"x?", Charset::ShiftJis, 1},
      {"a[1]", Charset::ShiftJis, 1},
      {"a]", Charset::ShiftJis, 1},
      {"p|q", Charset::ShiftJis, 1},
      // Shift_JIS pairs whose second byte is 0x5C, '[', ']' or '|'.
      {"\x95\x5c.c", Charset::ShiftJis, std::nullopt},
      {"\x83\x5b\x83\x5d\x83\x7c.c", Charset::ShiftJis, std::nullopt},
      {"\x83\x7c|", Charset::ShiftJis, 2},  // after the pair
      {"\x95;", Charset::ShiftJis, 1},      // a lead byte before no second byte stands alone
      // Elsewhere every byte stands alone.
      {"\x83\x7c.c", Charset::Utf8, 1},
      {"\x83\x5b.c", Charset::SingleByte, 1},
      {"caf\xc3\xa9.c", Charset::Utf8, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos_names::first_byte_dos_names_refuse(c.name, c.set), c.at) << c.name;
  }
}
