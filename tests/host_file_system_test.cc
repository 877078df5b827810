// SPDX-License-Identifier: MIT
// The host's file system as the run uses it, on real files in a scratch
// directory.
#include "host_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// Holds one open handle and closes it at the end of the scope, also when a failing ASSERT returns
// early. `files` is a reference, so the HostFileSystem must be declared before the Opened that
// uses it. A failed open, whose handle is kNoFile, can be held too and closes nothing.
struct Opened {
  modsplit::HostFileSystem& files;
  modsplit::Opened opened;
  ~Opened() {
    if (opened.handle != modsplit::kNoFile) files.close(opened.handle);
  }
};

TEST(HostFileSystem, IdentitySeesThroughSpellingsAndLinks) {
  testutil::ScratchDir dir;
  dir.write("b.txt", "x");
  dir.write("other", "x");
  fs::create_directory(dir.path() / "sub");
  // The link's target is relative to the link's own directory, so "b.txt" here is the file written
  // above.
  fs::create_symlink("b.txt", dir.path() / "soft");
  fs::create_hard_link(dir.path() / "b.txt", dir.path() / "hard");
  modsplit::HostFileSystem files;
  auto at = [&](const char* name) { return (dir.path() / name).string(); };
  // `bundle` stays open through the whole test, so its id belongs to a live file and cannot pass
  // to another one while ids are compared.
  Opened bundle{files, files.open_read(at("b.txt"))};
  ASSERT_EQ(bundle.opened.error, 0);
  modsplit::FileInfo info = files.identify(bundle.opened.handle);
  ASSERT_EQ(info.error, 0);
  EXPECT_EQ(info.kind, modsplit::FileKind::Regular);
  for (const char* same : {"b.txt", "sub/../b.txt", "./soft", "hard"}) {
    Opened o{files, files.open_write(at(same))};
    ASSERT_EQ(o.opened.error, 0) << same;
    EXPECT_FALSE(o.opened.created) << same;
    EXPECT_EQ(files.identify(o.opened.handle).id, info.id) << same;
  }
  // Both files hold the one byte "x": the ids must differ by file, not by content.
  Opened other{files, files.open_write(at("other"))};
  EXPECT_NE(files.identify(other.opened.handle).id, info.id);
  EXPECT_EQ(dir.read("b.txt"), "x") << "opening for writing empties nothing";
}

TEST(HostFileSystem, CreatesOnlyWhatIsNewAndEmptiesOnlyWhenAsked) {
  testutil::ScratchDir dir;
  modsplit::HostFileSystem files;
  const std::string path = (dir.path() / "new.c").string();
  {
    Opened o{files, files.open_write(path)};
    ASSERT_EQ(o.opened.error, 0);
    EXPECT_TRUE(o.opened.created);
    EXPECT_EQ(files.write(o.opened.handle, "abcdef", 6).error, 0);
  }
  {
    Opened o{files, files.open_write(path)};
    EXPECT_FALSE(o.opened.created);
    EXPECT_EQ(dir.read("new.c"), "abcdef");
    EXPECT_EQ(files.identify(o.opened.handle).size, 6u);
    EXPECT_EQ(files.truncate(o.opened.handle, 4), 0);
    EXPECT_EQ(dir.read("new.c"), "abcd");
    EXPECT_EQ(files.truncate(o.opened.handle, 0), 0);
    // This handle has written nothing yet, so its position is still 0 and "xy" starts the emptied
    // file with no gap before it.
    EXPECT_EQ(files.write(o.opened.handle, "xy", 2).bytes, 2u);
  }
  EXPECT_EQ(dir.read("new.c"), "xy");
  EXPECT_EQ(files.remove(path), 0);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(files.remove(path), ENOENT);
}

TEST(HostFileSystem, SaysWhyAFileCannotBeOpened) {
  testutil::ScratchDir dir;
  fs::create_directory(dir.path() / "d");
  // A link to itself can never be resolved, which gives ELOOP rather than ENOENT.
  fs::create_symlink("loop", dir.path() / "loop");
  modsplit::HostFileSystem files;
  auto at = [&](const char* name) { return (dir.path() / name).string(); };
  EXPECT_EQ(files.open_read(at("missing")).error, ENOENT);
  EXPECT_EQ(files.open_write(at("no/such.c")).error, ENOENT);
  EXPECT_EQ(files.open_write(at("d")).error, EISDIR);
  EXPECT_EQ(files.open_read(at("loop")).error, ELOOP);
  // Whether a directory opens for reading is left to the host. If it does, identify() must tell it
  // from a regular file.
  Opened d{files, files.open_read(at("d"))};
  if (d.opened.error == 0) {
    EXPECT_EQ(files.identify(d.opened.handle).kind, modsplit::FileKind::Directory);
  }
}

TEST(HostFileSystem, ADeviceIsNoRegularFile) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  modsplit::HostFileSystem files;
  Opened full{files, files.open_write("/dev/full")};
  ASSERT_EQ(full.opened.error, 0);
  EXPECT_FALSE(full.opened.created);
  EXPECT_EQ(files.identify(full.opened.handle).kind, modsplit::FileKind::Other);
  // /dev/full opens like a file but fails each write, so the error comes from write(), not from
  // open_write().
  EXPECT_EQ(files.write(full.opened.handle, "x", 1).error, ENOSPC);
}

}  // namespace
