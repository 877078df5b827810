// SPDX-License-Identifier: MIT
// A file system held in memory for in-process runs of modsplit: files,
// directories, links and devices, and failures on request (the n-th write, an
// open, a read or a close of a given file, with the errno value asked for).
#ifndef DOSTOOLS_TESTS_FAKE_FILE_SYSTEM_H
#define DOSTOOLS_TESTS_FAKE_FILE_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "file_system.h"

namespace testfs {

class FakeFileSystem final : public modsplit::FileSystem {
 public:
  // Paths are as the run opens them ('/' separates); "." and ".." parts are
  // followed, and the directory that holds a file must exist.
  void add_file(const std::string& path, const std::string& bytes);
  void add_directory(const std::string& path);
  void add_link(const std::string& path, const std::string& target);
  // Not a regular file; every write to it fails with `write_error`.
  void add_device(const std::string& path, int write_error);
  // Not a regular file: a pipe that hands out `bytes` once. What is read is
  // gone, so that a second open reads only the rest.
  void add_pipe(const std::string& path, const std::string& bytes);
  // At the `nth` open of `path` for reading from now (1 for the next),
  // another file takes the name first, with `bytes`.
  void replace_at_open(const std::string& path, int nth, const std::string& bytes) {
    replacements_[path] = {nth, bytes};
  }
  // Opens of `path` for reading so far.
  int read_opens(const std::string& path) const;

  // The `nth` write from now (1 for the next) fails with `error`; ENOMEM
  // throws std::bad_alloc instead, as running out of memory there would.
  void fail_write(int nth, int error);
  void fail_open(const std::string& path, int error) { open_errors_[path] = error; }
  // Reads of `path` fail after `after` of them have succeeded.
  void fail_read(const std::string& path, int error, int after = 0) { read_errors_[path] = {error, after}; }
  void fail_close(const std::string& path, int error) { close_errors_[path] = error; }
  // Every read hands over at most this many bytes.
  void set_read_chunk(std::size_t bytes) { read_chunk_ = bytes; }

  // Regular files by path, with their bytes; links are left out.
  std::map<std::string, std::string> files() const;
  bool exists(const std::string& path) const;
  // Files still open.
  std::size_t open_count() const { return open_.size(); }

  modsplit::Opened open_read(const std::string& path) override;
  modsplit::Opened open_write(const std::string& path) override;
  modsplit::FileInfo identify(modsplit::FileHandle file) override;
  int truncate(modsplit::FileHandle file, std::uint64_t length) override;
  block_io::Moved read(modsplit::FileHandle file, char* data, std::size_t size) override;
  block_io::Moved write(modsplit::FileHandle file, const char* data, std::size_t size) override;
  int close(modsplit::FileHandle file) override;
  int remove(const std::string& path) override;
  std::string current_directory() override { return current_directory_; }
  void set_current_directory(const std::string& name) { current_directory_ = name; }

 private:
  struct Node {
    modsplit::FileKind kind = modsplit::FileKind::Regular;
    std::string bytes;
    std::uint64_t inode = 0;
    int write_error = 0;
    bool pipe = false;  // reading takes the bytes away
  };
  struct OpenFile {
    std::string path;  // resolved
    std::string given;
    std::size_t position = 0;
  };

  // The path with "." and ".." followed and links resolved; empty after too
  // many links.
  std::string resolve(const std::string& path) const;
  bool parent_exists(const std::string& path) const;

  std::map<std::string, Node> nodes_;
  std::map<std::string, std::string> links_;
  std::map<modsplit::FileHandle, OpenFile> open_;
  struct ReadFailure {
    int error;
    int after;
  };
  std::map<std::string, int> open_errors_, close_errors_;
  std::map<std::string, ReadFailure> read_errors_;
  struct Replacement {
    int nth;
    std::string bytes;
  };
  std::map<std::string, Replacement> replacements_;
  std::map<std::string, int> read_opens_;
  std::uint64_t next_inode_ = 1;
  modsplit::FileHandle next_handle_ = 3;
  int writes_until_failure_ = 0;
  int write_failure_ = 0;
  std::size_t read_chunk_ = 0;
  std::string current_directory_ = "/work/lib";
};

}  // namespace testfs

#endif  // DOSTOOLS_TESTS_FAKE_FILE_SYSTEM_H
