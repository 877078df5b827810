// SPDX-License-Identifier: MIT
// The POSIX file system: descriptors, fstat for identity, ftruncate.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host_file_system.h"
#include "process.h"

namespace modsplit {

namespace {

bool interrupted() { return process::interrupted(); }

int fd_of(FileHandle file) { return static_cast<int>(file); }

}  // namespace

Opened HostFileSystem::open_read(const std::string& path) {
  for (;;) {
    if (interrupted()) return {kNoFile, EINTR, false};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) return {fd, 0, false};
    if (errno != EINTR) return {kNoFile, errno, false};
  }
}

// A name that no file has is created exclusively, so the run knows that it
// made the file and that the file is neither the bundle nor the script; this
// is one system call for a new module. A name that exists is opened as it is,
// and the run looks at what it opened.
Opened HostFileSystem::open_write(const std::string& path) {
  int error = ENOENT;
  // A name removed between the two opens is tried again, a few times.
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (interrupted()) return {kNoFile, EINTR, false};
    if (existed_last_) {
      int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd >= 0) return {fd, 0, false};
      if (errno == EINTR) continue;
      if (errno != ENOENT) return {kNoFile, errno, false};
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      existed_last_ = false;
      return {fd, 0, true};
    }
    if (errno == EINTR) continue;
    if (errno != EEXIST) return {kNoFile, errno, false};
    existed_last_ = true;
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) return {fd, 0, false};
    error = errno;
    if (error != ENOENT && error != EINTR) break;
  }
  return {kNoFile, error, false};
}

FileInfo HostFileSystem::identify(FileHandle file) {
  struct stat info {};
  if (fstat(fd_of(file), &info) != 0) return {errno, FileKind::Other, {}};
  FileKind kind = S_ISREG(info.st_mode)   ? FileKind::Regular
                  : S_ISDIR(info.st_mode) ? FileKind::Directory
                                          : FileKind::Other;
  return {0,
          kind,
          {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
          static_cast<std::uint64_t>(info.st_size)};
}

int HostFileSystem::truncate(FileHandle file, std::uint64_t length) {
  while (ftruncate(fd_of(file), static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

Moved HostFileSystem::read(FileHandle file, char* data, std::size_t size) {
  for (;;) {
    if (interrupted()) return {0, EINTR};
    ssize_t got = ::read(fd_of(file), data, size);
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno != EINTR) return {0, errno};
  }
}

Moved HostFileSystem::write(FileHandle file, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    if (interrupted()) return {done, EINTR};
    ssize_t put = ::write(fd_of(file), data + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return {done, errno};
    }
    if (put == 0) return {done, EIO};
    done += static_cast<std::size_t>(put);
  }
  return {done, 0};
}

int HostFileSystem::close(FileHandle file) {
  // The descriptor is gone after a close that failed, EINTR included.
  if (::close(fd_of(file)) != 0 && errno != EINTR) return errno;
  return 0;
}

int HostFileSystem::remove(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

}  // namespace modsplit
