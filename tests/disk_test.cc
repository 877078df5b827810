// SPDX-License-Identifier: MIT
// The host's files as srcfilter's run reaches them: every step of an output
// relative to its directory, links never followed beneath it, and the
// reasons of what fails.
#include "disk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using srcfilter::Kind;

// A directory of the scratch area, opened; closed at the end.
struct Opened {
  srcfilter::HostDisk disk;
  srcfilter::Handle dir;
  explicit Opened(const fs::path& path) : dir(disk.open_directory(path.string()).handle) {}
  ~Opened() { disk.close(dir); }
};

TEST(HostDisk, MakesRenamesLinksAndRemovesRelativeToItsDirectory) {
  testutil::ScratchDir scratch;
  scratch.write("old.c", "old");
  Opened at(scratch.path());
  ASSERT_GE(at.dir, 0);
  srcfilter::Made first = at.disk.create_at(at.dir, ".tmp-");
  srcfilter::Made second = at.disk.create_at(at.dir, ".tmp-");
  ASSERT_EQ(first.error, 0);
  ASSERT_EQ(second.error, 0);
  EXPECT_NE(first.name, second.name);
  EXPECT_TRUE(first.name.starts_with(".tmp-") && first.name.size() == 11) << first.name;
  EXPECT_EQ(at.disk.write(first.handle, "new", 3).error, 0);
  EXPECT_EQ(at.disk.close(first.handle), 0);
  EXPECT_EQ(at.disk.close(second.handle), 0);
  // Only the owner may read a new file until its mode is set.
  EXPECT_EQ(at.disk.status_at(at.dir, first.name).mode, 0600u);

  EXPECT_EQ(at.disk.rename_at(at.dir, first.name, "old.c", true), EEXIST);
  EXPECT_EQ(at.disk.link_at(at.dir, "old.c", "old.c~"), 0);
  EXPECT_EQ(at.disk.link_at(at.dir, "old.c", "old.c~"), EEXIST);
  EXPECT_TRUE(at.disk.status_at(at.dir, "old.c~").same_file(at.disk.status_at(at.dir, "old.c")));
  EXPECT_EQ(at.disk.rename_at(at.dir, first.name, "old.c", false), 0);
  EXPECT_EQ(at.disk.rename_at(at.dir, second.name, "fresh.c", true), 0);
  EXPECT_EQ(at.disk.remove_at(at.dir, "fresh.c"), 0);
  EXPECT_EQ(at.disk.remove_at(at.dir, "fresh.c"), ENOENT);
  EXPECT_EQ(scratch.files(), (std::map<std::string, std::string>{{"old.c", "new"}, {"old.c~", "old"}}));
  EXPECT_EQ(at.disk.status_at(at.dir, "none.c").kind, Kind::Missing);
  EXPECT_EQ(at.disk.status_at(at.dir, "none.c").error, 0);
}

// Beneath the directory no link is followed: a link on the way says ELOOP
// and where it stands; a file on the way says ENOTDIR; what is missing is
// made. A name looked at itself is a link; looked at through, its target.
TEST(HostDisk, FollowsNoLinkBeneathItsDirectory) {
  testutil::ScratchDir scratch;
  fs::create_directories(scratch.path() / "out/real");
  fs::create_directories(scratch.path() / "elsewhere");
  fs::create_directory_symlink("../elsewhere", scratch.path() / "out/link");
  scratch.write("out/file", "");
  fs::create_symlink("../../elsewhere", scratch.path() / "out/real/to");
  Opened at(scratch.path() / "out");
  const struct {
    std::string relative;
    int error;
    std::size_t failed_at;
  } cases[] = {
      {"real", 0, 0},          {"real/new/deeper", 0, 0}, {"link", ELOOP, 4}, {"link/x", ELOOP, 4},
      {"real/to/x", ELOOP, 7}, {"file/x", ENOTDIR, 4},    {"", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    srcfilter::Beneath beneath = at.disk.open_beneath(at.dir, c.relative, true);
    EXPECT_EQ(beneath.error, c.error);
    if (c.error != 0) {
      EXPECT_EQ(beneath.failed_at, c.failed_at);
    } else {
      EXPECT_EQ(at.disk.close(beneath.handle), 0);
    }
  }
  EXPECT_TRUE(fs::is_directory(scratch.path() / "out/real/new/deeper"));
  EXPECT_TRUE(fs::is_empty(scratch.path() / "elsewhere"));
  EXPECT_EQ(at.disk.status_at(at.dir, "link").kind, Kind::Link);
  EXPECT_EQ(at.disk.status_through(at.dir, "link").kind, Kind::Directory);
  EXPECT_TRUE(at.disk.status_through(at.dir, "real/to")
                  .same_file(at.disk.status_by_name((scratch.path() / "elsewhere").string())));
}

TEST(HostDisk, MakesEveryDirectoryOnTheWayFromTheFirst) {
  testutil::ScratchDir scratch;
  srcfilter::HostDisk disk;
  for (const char* path : {"o", "a/b/c", "a/b/c/", "a//d"}) {
    EXPECT_EQ(disk.make_directories((scratch.path() / path).string()), 0) << path;
  }
  const std::string relative = "x/y";
  const fs::path was = fs::current_path();
  fs::current_path(scratch.path());
  EXPECT_EQ(disk.make_directories("q"), 0);
  EXPECT_EQ(disk.make_directories(relative), 0);
  fs::current_path(was);
  for (const char* dir : {"o", "a/b/c", "a/d", "q", "x/y"})
    EXPECT_TRUE(fs::is_directory(scratch.path() / dir)) << dir;
  scratch.write("f", "");
  EXPECT_NE(disk.make_directories((scratch.path() / "f/g").string()), 0);
}

}  // namespace
