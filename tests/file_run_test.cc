// SPDX-License-Identifier: MIT
// One file's run inside the test process, through a disk that fails on
// request: whatever step fails, a file filtered in place is whole, old or
// new, a new one never stands without its backup, no temporary file stays,
// and no mode is made wider. The streams' buffers are made tiny, so that
// short inputs cross every edge.
#include "file_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "failing_disk.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using srcfilter::FileResult;
using srcfilter::Refusal;
using srcfilter::Writing;
using testdisk::Step;

const std::string kSource = "x; // a\r\ns = \"\x95\x5c\";\r\nint b = 0b101;\r\n";
const std::string kFiltered = "x; /* a*/\r\ns = \"\x95\x5c\x5c\";\r\nint b = 0x05;\r\n";

srcfilter::FileRunOptions tiny(std::size_t read = 3, std::size_t write = 2) {
  srcfilter::FileRunOptions options;
  options.sizes = {read, read, write, read};
  return options;
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return static_cast<unsigned>(info.st_mode & 07777);
}

// No temporary file of the run stays anywhere below `dir`.
void expect_no_temporary_file(const fs::path& dir) {
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().rfind(".srcfilter-", 0), std::string::npos) << entry.path();
  }
}

srcfilter::FileJob in_place(const fs::path& file) { return {file.string(), Writing::InPlace, {}, {}, {}}; }

// Every step that can fail, failing at its first calls, in place, with the
// backup made as a hard link and, where the system refuses links, as a copy.
TEST(FileRun, AFailureAnywhereInPlaceLeavesTheFileOldOrNewAndNeverNewWithoutItsBackup) {
  const int kErrors[] = {EIO, ENOSPC};
  for (bool copied : {false, true}) {
    for (std::size_t s = 0; s < testdisk::kSteps; ++s) {
      const Step step = static_cast<Step>(s);
      if (copied && step == Step::Link) continue;
      for (int nth = 1; nth <= 4; ++nth) {
        SCOPED_TRACE("step " + std::to_string(s) + ", call " + std::to_string(nth) + (copied ? ", copied" : ""));
        testutil::ScratchDir dir;
        const fs::path file = dir.path() / "f.c";
        dir.write("f.c", kSource);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        testdisk::FailingDisk disk;
        if (copied) disk.fail(Step::Link, 1, EPERM);
        disk.fail(step, nth, kErrors[nth % 2]);
        srcfilter::FileReport report = srcfilter::run_file(disk, in_place(file), tiny());
        const std::string now = dir.read("f.c");
        ASSERT_TRUE(now == kSource || now == kFiltered) << now;
        if (now == kFiltered) {
          EXPECT_EQ(dir.read("f.c~"), kSource);
          EXPECT_EQ(mode_of(dir.path() / "f.c~"), 0640u);
        } else {
          EXPECT_FALSE(fs::exists(dir.path() / "f.c~"));
          EXPECT_NE(report.result, FileResult::Filtered);
        }
        EXPECT_EQ(report.result == FileResult::Filtered, now == kFiltered) << static_cast<int>(report.result);
        EXPECT_EQ(mode_of(file) & ~0640u, 0u);
        expect_no_temporary_file(dir.path());
      }
    }
  }
}

// Into a tree the same: the output is there whole or not at all, and never
// readable by more than its input.
TEST(FileRun, AFailureAnywhereIntoATreeLeavesNoPartOfTheOutput) {
  for (std::size_t s = 0; s < testdisk::kSteps; ++s) {
    for (int nth = 1; nth <= 3; ++nth) {
      SCOPED_TRACE("step " + std::to_string(s) + ", call " + std::to_string(nth));
      testutil::ScratchDir dir;
      fs::create_directory(dir.path() / "src");
      dir.write("src/f.c", kSource);
      fs::permissions(dir.path() / "src/f.c", fs::perms::owner_read | fs::perms::owner_write);
      fs::create_directory(dir.path() / "out");
      srcfilter::HostDisk host;
      srcfilter::Opened tree = host.open_directory((dir.path() / "out").string());
      ASSERT_EQ(tree.error, 0);
      testdisk::FailingDisk disk;
      disk.fail(static_cast<Step>(s), nth, EIO);
      srcfilter::FileJob job{(dir.path() / "src/f.c").string(), Writing::Tree, "src/f.c", tree.handle, "out/"};
      srcfilter::FileReport report = srcfilter::run_file(disk, job, tiny());
      host.close(tree.handle);
      const fs::path output = dir.path() / "out/src/f.c";
      if (report.result == FileResult::Filtered) {
        EXPECT_EQ(dir.read("out/src/f.c"), kFiltered);
      } else {
        EXPECT_FALSE(fs::exists(output));
      }
      if (fs::exists(output)) {
        EXPECT_EQ(mode_of(output) & ~0600u, 0u);
      }
      EXPECT_EQ(dir.read("src/f.c"), kSource);
      expect_no_temporary_file(dir.path());
    }
  }
}

// A mode that cannot be set fails the file; an owner that cannot be kept
// does not, but then nobody else gains a right to it.
TEST(FileRun, AModeThatCannotBeSetFailsTheFileAndAnOwnerNotKeptNarrowsIt) {
  testutil::ScratchDir dir;
  const fs::path file = dir.path() / "f.c";
  dir.write("f.c", kSource);
  ASSERT_EQ(chmod(file.c_str(), 02664), 0);
  {
    testdisk::FailingDisk disk;
    disk.fail(Step::ChangeMode, 1, EPERM);
    srcfilter::FileReport report = srcfilter::run_file(disk, in_place(file), tiny());
    EXPECT_EQ(report.result, FileResult::WriteFailed);
    EXPECT_EQ(report.error, EPERM);
    EXPECT_EQ(dir.read("f.c"), kSource);
    EXPECT_FALSE(fs::exists(dir.path() / "f.c~"));
  }
  if (geteuid() != 0) GTEST_SKIP() << "the owner of another user's file: as root only";
  ASSERT_EQ(chown(file.c_str(), 1000, 1000), 0);
  ASSERT_EQ(chmod(file.c_str(), 02664), 0);
  testdisk::FailingDisk disk;
  disk.fail(Step::ChangeOwner, 1, EPERM);
  srcfilter::FileReport report = srcfilter::run_file(disk, in_place(file), tiny());
  EXPECT_EQ(report.result, FileResult::Filtered);
  EXPECT_EQ(dir.read("f.c"), kFiltered);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(dir.path() / "f.c~"), 02664u);
}

// The input's mode cannot be looked up: guessed, it could be made wider.
TEST(FileRun, AnInputWhoseModeCannotBeLookedUpIsNotFilteredInPlace) {
  testutil::ScratchDir dir;
  dir.write("f.c", kSource);
  testdisk::FailingDisk disk;
  disk.fail(Step::Status, 1, EIO);
  srcfilter::FileReport report = srcfilter::run_file(disk, in_place(dir.path() / "f.c"), tiny());
  EXPECT_EQ(report.result, FileResult::ReadFailed);
  EXPECT_EQ(dir.read("f.c"), kSource);
}

// The copy made where links are refused is the original in full: bytes,
// mode and times.
TEST(FileRun, ABackupCopiedWhereLinksAreRefusedKeepsTheBytesModeAndTimes) {
  testutil::ScratchDir dir;
  const fs::path file = dir.path() / "f.c";
  dir.write("f.c", kSource);
  ASSERT_EQ(chmod(file.c_str(), 0604), 0);
  const fs::file_time_type written = fs::last_write_time(file) - std::chrono::hours(30);
  fs::last_write_time(file, written);
  testdisk::FailingDisk disk;
  disk.fail(Step::Link, 1, EPERM);
  srcfilter::FileReport report = srcfilter::run_file(disk, in_place(file), tiny());
  ASSERT_EQ(report.result, FileResult::Filtered);
  EXPECT_EQ(dir.read("f.c"), kFiltered);
  EXPECT_EQ(dir.read("f.c~"), kSource);
  EXPECT_EQ(mode_of(dir.path() / "f.c~"), 0604u);
  EXPECT_EQ(fs::last_write_time(dir.path() / "f.c~"), written);
}

// A second run finds the backup of the first, whatever the sizes of the
// reads and writes that compare them; a backup of other bytes is kept.
TEST(FileRun, ASecondRunInPlaceChangesNothing) {
  for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}}) {
    SCOPED_TRACE(size);
    testutil::ScratchDir dir;
    const fs::path file = dir.path() / "f.c";
    dir.write("f.c", kSource);
    srcfilter::HostDisk disk;
    ASSERT_EQ(srcfilter::run_file(disk, in_place(file), tiny(size, size + 1)).result, FileResult::Filtered);
    srcfilter::FileReport again = srcfilter::run_file(disk, in_place(file), tiny(size, size + 1));
    EXPECT_EQ(again.result, FileResult::AlreadyFiltered);
    EXPECT_EQ(again.where, file.string() + "~");
    EXPECT_EQ(dir.read("f.c"), kFiltered);
    EXPECT_EQ(dir.read("f.c~"), kSource);
    // Changed since: the backup is no longer its backup, and stays.
    dir.write("f.c", kFiltered + "y;\r\n");
    srcfilter::FileReport changed = srcfilter::run_file(disk, in_place(file), tiny(size, size + 1));
    EXPECT_EQ(changed.refusal, Refusal::NotItsBackup);
    EXPECT_EQ(dir.read("f.c~"), kSource);
  }
}

// What shows a file that is no text is found however the reads fall, and the
// output is as the default sizes give it.
TEST(FileRun, FilesThatAreNoTextAreLeftAloneHoweverTheReadsFall) {
  const struct Case {
    std::string bytes;
    Refusal refusal;
    unsigned bits;
  } cases[] = {
      {std::string("\xff\xfe"
                   "a\0b\0",
                   6),
       Refusal::WideText, 16},
      {std::string("\xfe\xff\0a", 4), Refusal::WideText, 16},
      {std::string("\xff\xfe\0\0a\0\0\0", 8), Refusal::WideText, 32},
      {std::string("\0\0\xfe\xff\0\0\0a", 8), Refusal::WideText, 32},
      {std::string("int x;\r\n\0y", 10), Refusal::NulByte, 0},
      {"x; // a\r\n\x1a"
       "int after;\r\n",
       Refusal::TextAfterEndMark, 0},
      {"x; // a\r\n\x1a\x1a\r\n\x1a", Refusal::None, 0},
      {std::string("x; // a\r\n\x1a\0\0", 11), Refusal::TextAfterEndMark, 0},
  };
  for (const Case& c : cases) {
    for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{64}}) {
      SCOPED_TRACE(size);
      testutil::ScratchDir dir;
      dir.write("f.c", c.bytes);
      srcfilter::HostDisk disk;
      srcfilter::FileReport report = srcfilter::run_file(disk, in_place(dir.path() / "f.c"), tiny(size, size));
      EXPECT_EQ(report.refusal, c.refusal) << size;
      if (c.refusal == Refusal::WideText) {
        EXPECT_EQ(report.bits, c.bits);
      }
      if (c.refusal != Refusal::None) {
        EXPECT_EQ(dir.read("f.c"), c.bytes);
        EXPECT_FALSE(fs::exists(dir.path() / "f.c~"));
      }
      expect_no_temporary_file(dir.path());
    }
  }
}

// --check names the line of the first change an old compiler needs,
// however the reads fall, and nothing for what every pass adds.
TEST(FileRun, ACheckFindsTheFirstChangeHoweverTheReadsFall) {
  const struct {
    std::string bytes;
    FileResult result;
    std::uint64_t line;
  } cases[] = {
      {"/* a */\r\nint x;\r\nint y; // c\r\n", FileResult::NeedsFiltering, 3},
      {"int x;\nint n = 1'000;\n", FileResult::NeedsFiltering, 2},
      {"s = \"\x95\x5c\";\r\n", FileResult::NeedsFiltering, 1},
      {"\r\n\r\nint b = 0b1", FileResult::NeedsFiltering, 3},
      {"/* only */ int x;\r\n/* comments */\n", FileResult::Clean, 0},
      {"int x;\x1a// after the end\r\n", FileResult::Clean, 0},
  };
  for (const auto& c : cases) {
    for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{4096}}) {
      SCOPED_TRACE(size);
      testutil::ScratchDir dir;
      dir.write("f.c", c.bytes);
      srcfilter::HostDisk disk;
      srcfilter::FileReport report = srcfilter::run_file(
          disk, {(dir.path() / "f.c").string(), Writing::Check, {}, {}, {}}, tiny(size, size));
      EXPECT_EQ(report.result, c.result) << c.bytes;
      EXPECT_EQ(report.line, c.line) << c.bytes;
      EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{{"f.c", c.bytes}}));
    }
  }
}

}  // namespace
