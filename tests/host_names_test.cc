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
  EXPECT_EQ(host_names::arguments(3, argv), (std::vector<std::string>{"-o\x95\x5c", "b\xff.bun"}));
  EXPECT_TRUE(host_names::arguments(1, argv).empty());
}
#endif

TEST(HostNames, ReplaceFilePutsTheFileInTheOthersPlace) {
  testutil::ScratchDir dir;
  dir.write("new.tmp", "new bytes");
  dir.write("out.c", "old bytes");
  auto at = [&](const char* name) { return (dir.path() / name).string(); };
  EXPECT_EQ(host_names::replace_file(at("new.tmp"), at("out.c")), 0);
  EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{{"out.c", "new bytes"}}));
  // A file that is not there replaces nothing, and says why.
  EXPECT_EQ(host_names::replace_file(at("new.tmp"), at("out.c")), ENOENT);
  EXPECT_EQ(dir.read("out.c"), "new bytes");
  EXPECT_EQ(host_names::replace_file(at("out.c"), at("none/out.c")), ENOENT);
  EXPECT_EQ(dir.read("out.c"), "new bytes");
}

TEST(HostNames, OpensAndRemovesByNameAndSaysWhyNot) {
  testutil::ScratchDir dir;
  dir.write("in.c", "int a;");
  auto at = [&](const char* name) { return (dir.path() / name).string(); };

  int in = host_names::open_descriptor(at("in.c"), O_RDONLY);
  ASSERT_GE(in, 0);
  char bytes[16] = {};
  EXPECT_EQ(read(in, bytes, sizeof bytes), 6);
  EXPECT_EQ(std::string(bytes), "int a;");
  EXPECT_EQ(close(in), 0);
  errno = 0;
  EXPECT_EQ(host_names::open_descriptor(at("none.c"), O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);

  int fd = host_names::open_descriptor(at("made.c"), O_WRONLY | O_CREAT | O_EXCL);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, "x", 1), 1);
  EXPECT_EQ(close(fd), 0);
  errno = 0;
  EXPECT_EQ(host_names::open_descriptor(at("made.c"), O_WRONLY | O_CREAT | O_EXCL), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(dir.read("made.c"), "x");

  EXPECT_EQ(host_names::remove_file(at("made.c")), 0);
  EXPECT_EQ(host_names::remove_file(at("made.c")), ENOENT);
  EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{{"in.c", "int a;"}}));
}

TEST(HostNames, CreatesANewFileBesideAnother) {
  testutil::ScratchDir dir;
  const std::string out = (dir.path() / "out.c").string();
  host_names::NewFile first = host_names::create_beside(out, ".tmp-");
  host_names::NewFile second = host_names::create_beside(out, ".tmp-");
  ASSERT_GE(first.fd, 0);
  ASSERT_GE(second.fd, 0);
  EXPECT_EQ(write(first.fd, "1", 1), 1);
  EXPECT_EQ(close(first.fd), 0);
  EXPECT_EQ(close(second.fd), 0);
  EXPECT_NE(first.name, second.name);
  for (const host_names::NewFile* made : {&first, &second}) {
    std::filesystem::path name(made->name);
    EXPECT_EQ(name.parent_path(), dir.path());
    EXPECT_TRUE(name.filename().string().starts_with(".tmp-")) << made->name;
    EXPECT_EQ(name.filename().string().size(), 11u) << made->name;
  }
  EXPECT_EQ(testutil::read_file(first.name), "1");
  EXPECT_EQ(dir.files().size(), 2u);

  host_names::NewFile none = host_names::create_beside((dir.path() / "no/out.c").string(), ".tmp-");
  EXPECT_EQ(none.fd, -1);
  EXPECT_EQ(none.error, ENOENT);
}

}  // namespace
