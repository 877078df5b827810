// SPDX-License-Identifier: MIT
#include "stream_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace testsupport {

// Makes anonymous temporary files, opens readers and writers by path, and moves raw bytes through
// them. Descriptors returned here belong to the caller, while opened readers and writers come back
// as objects built on theirs. Setup failures in the temporary files throw, but a path that can't
// be opened is reported in the return value.
int temporary_descriptor() {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) throw std::runtime_error("no temporary file");
  // Closing the stream closes its own descriptor too; the duplicate keeps the unnamed file alive.
  int fd = dup(fileno(file));
  std::fclose(file);
  if (fd < 0) throw std::runtime_error("no descriptor");
  return fd;
}

int descriptor_holding(std::string_view bytes) {
  int fd = temporary_descriptor();
  if (block_io::write_all(fd, bytes.data(), bytes.size()).error != 0) throw std::runtime_error("not written");
  // Writing left the offset at the end, where a reader would find nothing.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string contents_of(int fd) {
  std::string bytes;
  lseek(fd, 0, SEEK_SET);
  unsigned char chunk[4096];
  // With 5000 bytes the rounds give 4096, 904 and then 0, which ends the loop.
  for (block_io::Moved got; (got = block_io::read_full(fd, chunk, sizeof chunk)).bytes > 0;) {
    bytes.append(reinterpret_cast<const char*>(chunk), got.bytes);
  }
  return bytes;
}

OpenedReader open_reader(const std::string& path, std::size_t block_size) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    // Saved first, since stat may overwrite errno.
    int error = errno;
    // Some hosts refuse to open a directory at all; it is still a directory.
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {OpenStatus::Directory, {}};
    return {error == ENOENT || error == ENOTDIR ? OpenStatus::Missing : OpenStatus::Failed, {}};
  }
  struct stat info {};
  // POSIX lets a directory be opened read-only, so success alone doesn't prove a file.
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    return {OpenStatus::Directory, {}};
  }
  return {OpenStatus::Opened, std::optional<textstream::TextReader>(std::in_place, fd, true, block_size)};
}

std::unique_ptr<textstream::TextWriter> create_writer(const std::string& path, std::size_t block_size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return nullptr;
  return std::make_unique<textstream::TextWriter>(fd, true, block_size);
}

void write_raw(textstream::TextWriter& writer, std::string_view bytes) {
  char* room = writer.room(bytes.size());
  std::copy(bytes.begin(), bytes.end(), room);
  // commit takes the end of the written bytes, not their count.
  writer.commit(room + bytes.size());
}

}  // namespace testsupport
