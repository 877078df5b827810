// SPDX-License-Identifier: MIT
// Host names and the file operations by name, on real files in a scratch
// directory. The Windows side is checked under Wine by tests/windows.sh.
#include "host_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

using charset::Charset;

#ifndef _WIN32
TEST(HostNames, OnPosixNamesAreTheirBytesInEveryCharset) {
  // A Shift_JIS character whose second byte is 0x5C, bytes that are no UTF-8,
  // a lone lead byte, a separator and a blank: all kept exactly.
  const std::string names[] = {"\x95\x5c.c", "caf\xe9.c", "\xff\xfe", "\x95", "sub\\a b.c", ""};
  // Each of the six names goes both ways through all three charsets; the empty name must come back
  // empty.
  for (Charset set : {Charset::ShiftJis, Charset::Utf8, Charset::SingleByte}) {
    for (const std::string& name : names) {
      EXPECT_EQ(host_names::from_charset(name, set), name);
      EXPECT_EQ(host_names::to_charset(name, set), name);
    }
  }
}

TEST(HostNames, OnPosixTheArgumentsAreArgvAfterTheProgramsName) {
  char program[] = "modsplit", first[] = "-o\x95\x5c", second[] = "b\xff.bun";
  char* argv[] = {program, first, second, nullptr};
  // argc is 3, so the two words after the program's name are returned, with the bytes 0x95 0x5C
  // and 0xFF unchanged. With argc 1 the list is empty although argv holds more.
  EXPECT_EQ(host_names::arguments(3, argv), (std::vector<std::string>{"-o\x95\x5c", "b\xff.bun"}));
  EXPECT_TRUE(host_names::arguments(1, argv).empty());
}
#endif

}  // namespace
