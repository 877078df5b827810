// SPDX-License-Identifier: MIT
// modsplit's text files over its file system, in memory.
#include "file_io.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fake_file_system.h"

namespace {

using modsplit::TextOutput;

// What a TextOutput holds for a file reaches it only through flush():
// attaching the next file, or the end of the TextOutput, drops it, as the
// file it was for may be closed, and its handle another file's, by then.
TEST(TextOutput, DropsWhatItHoldsWhenItAttachesAnotherFileAndAtItsEnd) {
  testfs::FakeFileSystem files;
  modsplit::Opened a = files.open_write("a");
  modsplit::Opened b = files.open_write("b");
  {
    TextOutput out(files);
    out.attach(a.handle);
    out.write("written\n");
    EXPECT_EQ(out.flush(), 0);
    EXPECT_EQ(out.handed(), 9u);
    out.write("held for a\n");
    out.attach(b.handle);
    EXPECT_EQ(out.handed(), 0u);
    out.write_raw("held for b\n");
  }
  EXPECT_EQ(files.files(), (std::map<std::string, std::string>{{"a", "written\r\n"}, {"b", ""}}));
}

}  // namespace
