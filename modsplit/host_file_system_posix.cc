// SPDX-License-Identifier: MIT
// The POSIX file system: descriptors, fstat for identity, ftruncate.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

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

namespace {

// Where the symbolic link `path` leads, through every link after it: the
// name of what stands at the end, or of nothing. Empty when `path` is no
// link (it was removed meanwhile, say); ELOOP after too many links.
struct LinkEnd {
  std::string path;
  int error = 0;
};

LinkEnd link_end(const std::string& path) {
  std::string at = path;
  std::string target;
  for (int links = 0; links < 40; ++links) {
    struct stat info {};
    if (lstat(at.c_str(), &info) != 0) return {links == 0 ? std::string() : at, errno == ENOENT ? 0 : errno};
    if (!S_ISLNK(info.st_mode)) return {links == 0 ? std::string() : at, 0};
    target.resize(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    ssize_t length = readlink(at.c_str(), target.data(), target.size());
    if (length < 0) return {{}, errno};
    if (static_cast<std::size_t>(length) == target.size()) return {{}, ENAMETOOLONG};  // grown meanwhile
    target.resize(static_cast<std::size_t>(length));
    // A relative target is read from the link's directory.
    std::size_t slash = at.rfind('/');
    at = target.starts_with('/') || slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
  }
  return {{}, ELOOP};
}

}  // namespace

// A name that no file has is created exclusively, so the run knows that it
// made the file and that the file is neither the bundle nor the script; this
// is one system call for a new module. A name that exists is opened as it is,
// and the run looks at what it opened. A symbolic link that names no file is
// written through, as one that names a file is: the file it names is created,
// exclusively, and its own name handed back, so that the run removes that
// file, never the link.
Opened HostFileSystem::open_write(const std::string& name) {
  std::string path = name;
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
      return {fd, 0, true, path == name ? std::string() : path};
    }
    if (errno == EINTR) continue;
    if (errno != EEXIST) return {kNoFile, errno, false};
    existed_last_ = true;
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) return {fd, 0, false};
    error = errno;
    if (error == ENOENT) {
      // The name exists and names no file: a link to nothing, or a name
      // removed meanwhile, which is tried again as it is.
      LinkEnd end = link_end(path);
      if (end.error != 0) return {kNoFile, end.error, false};
      if (!end.path.empty()) {
        path = std::move(end.path);
        existed_last_ = false;
      }
      continue;
    }
    if (error != EINTR) break;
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

block_io::Moved HostFileSystem::read(FileHandle file, char* data, std::size_t size) {
  for (;;) {
    if (interrupted()) return {0, EINTR};
    ssize_t got = ::read(fd_of(file), data, size);
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno != EINTR) return {0, errno};
  }
}

block_io::Moved HostFileSystem::write(FileHandle file, const char* data, std::size_t size) {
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

std::string HostFileSystem::current_directory() {
  std::string name(256, '\0');
  while (getcwd(name.data(), name.size()) == nullptr) {
    if (errno != ERANGE) return {};
    name.resize(2 * name.size());
  }
  name.resize(std::char_traits<char>::length(name.data()));
  return name;
}

}  // namespace modsplit
