// SPDX-License-Identifier: MIT
#include "text_list.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_file_system.h"

namespace {

using modsplit::TextList;

// The output is flushed while its handle is still open, and the bytes are read after the close;
// each call gets a file system of its own.
std::string written(const TextList& list) {
  testfs::FakeFileSystem files;
  modsplit::Opened out = files.open_write("out");
  modsplit::TextOutput text(files);
  text.attach(out.handle);
  modsplit::list_write(list, text);
  EXPECT_EQ(text.flush(), 0);
  files.close(out.handle);
  return files.files()["out"];
}

TEST(TextList, WritesLinesInOrderEachWithALineEnd) {
  TextList list;
  EXPECT_EQ(written(list), "");
  // The empty middle line must still give its own CR LF.
  for (const char* line : {"a", "", "b"}) modsplit::list_append(list, line);
  EXPECT_EQ(written(list), "a\r\n\r\nb\r\n");
}

}  // namespace
