// SPDX-License-Identifier: MIT
// The host's files on POSIX: descriptors, and every step of an output
// relative to its directory's descriptor (openat, mkdirat, linkat, renameat,
// unlinkat).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#if defined(__linux__)
#include <linux/openat2.h>
#endif

#include "block_io.h"
#include "disk.h"

namespace srcfilter {

namespace {

int fd_of(Handle handle) { return static_cast<int>(handle); }

// A directory opened only to be worked in: no read permission is needed
// where the system has O_PATH.
#if defined(O_PATH)
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

Kind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return Kind::Regular;
  if (S_ISDIR(mode)) return Kind::Directory;
  if (S_ISLNK(mode)) return Kind::Link;
  if (S_ISFIFO(mode)) return Kind::Fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return Kind::Device;
  return Kind::Other;
}

std::int64_t nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
}

Status status_of(const struct stat& info) {
  Status status;
  status.kind = kind_of(info.st_mode);
  status.device = static_cast<std::uint64_t>(info.st_dev);
  status.file = static_cast<std::uint64_t>(info.st_ino);
  status.mode = static_cast<unsigned>(info.st_mode & 07777);
  status.owner = static_cast<std::uint32_t>(info.st_uid);
  status.group = static_cast<std::uint32_t>(info.st_gid);
  status.size = static_cast<std::uint64_t>(info.st_size);
  status.accessed_ns = nanoseconds(info.st_atim);
  status.modified_ns = nanoseconds(info.st_mtim);
  return status;
}

// A look that found nothing is Missing, not a failure.
Status failed_status(int error) {
  Status status;
  if (error != ENOENT) status.error = error;
  return status;
}

template <typename Call>
int retried(Call call) {
  for (;;) {
    int result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

Opened opened(int fd) { return fd >= 0 ? Opened{fd, 0} : Opened{kNoHandle, errno}; }

// Whether the system resolves a name beneath a directory in one call with
// no link followed (openat2, Linux 5.6 and later); found out at the first try.
std::atomic<bool> g_no_openat2{false};

#if defined(__linux__) && defined(SYS_openat2)
// The directories of `relative` in one call, or -1 with errno set.
int open_beneath_at_once(int dir, const std::string& relative) {
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(kDirectoryFlags);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how));
}
#endif

// The six characters of a new file's name: different on every call, and
// between threads and processes.
std::string unique_suffix() {
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t process = static_cast<std::uint64_t>(getpid()) << 32;
  std::uint64_t state = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                        process ^ (counter.fetch_add(1) * 0x9e3779b97f4a7c15u);
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix(6, '\0');
  for (char& c : suffix) {
    state = state * 6364136223846793005u + 1442695040888963407u;  // a linear congruential step
    c = kLetters[(state >> 33) % (sizeof kLetters - 1)];
  }
  return suffix;
}

}  // namespace

Opened HostDisk::open_input(const std::string& path) {
  return opened(retried([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); }));
}

Opened HostDisk::open_stream(const std::string& path) {
  return opened(
      retried([&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666); }));
}

Opened HostDisk::duplicate(Handle stream) { return opened(fcntl(fd_of(stream), F_DUPFD_CLOEXEC, 0)); }

Opened HostDisk::open_directory(const std::string& path) {
  return opened(retried([&] { return ::open(path.c_str(), kDirectoryFlags); }));
}

int HostDisk::make_directories(const std::string& path) {
  // Each part from the first, whatever its length; one that is there is
  // passed through, link or not.
  std::size_t end = path.find_first_not_of('/');
  if (end == std::string::npos) return 0;
  for (;;) {
    end = path.find('/', end);
    const std::string part = path.substr(0, end);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      int error = errno;
      // There before, which some systems say with another error than EEXIST
      // (a read-only mount, no permission to write its parent).
      struct stat info {};
      if (stat(part.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return error;
    }
    if (end == std::string::npos) return 0;
    end = path.find_first_not_of('/', end);
    if (end == std::string::npos) return 0;
  }
}

Beneath HostDisk::open_beneath(Handle dir, std::string_view relative, bool make) {
  const std::string whole(relative);
#if defined(__linux__) && defined(SYS_openat2)
  if (!g_no_openat2.load(std::memory_order_relaxed)) {
    int fd = open_beneath_at_once(fd_of(dir), whole.empty() ? std::string(".") : whole);
    if (fd >= 0) return {fd, 0, 0};
    if (errno == ENOSYS || errno == EPERM || errno == EINVAL || errno == E2BIG) {
      g_no_openat2.store(true, std::memory_order_relaxed);
    } else if (errno != ELOOP && errno != ENOTDIR && errno != ENOENT) {
      return {kNoHandle, errno, relative.size()};
    }
    // Not there yet, or a link or a file on the way: the walk below makes
    // it, or finds which part it was.
  }
#endif
  // One part at a time, each opened without following a link, made first
  // when it is not there and `make` says so.
  int at = fcntl(fd_of(dir), F_DUPFD_CLOEXEC, 0);
  if (at < 0) return {kNoHandle, errno, 0};
  std::size_t begin = 0;
  while (begin < whole.size()) {
    std::size_t end = whole.find('/', begin);
    if (end == std::string::npos) end = whole.size();
    const std::string part = whole.substr(begin, end - begin);
    if (!part.empty()) {
      int next = retried([&] { return openat(at, part.c_str(), kDirectoryFlags | O_NOFOLLOW); });
      if (next < 0 && errno == ENOENT && make) {
        if (mkdirat(at, part.c_str(), 0777) != 0 && errno != EEXIST) {
          int error = errno;
          ::close(at);
          return {kNoHandle, error, end};
        }
        next = retried([&] { return openat(at, part.c_str(), kDirectoryFlags | O_NOFOLLOW); });
      }
      if (next < 0) {
        int error = errno;
        // A link on the way says so as a loop does, whichever the system said.
        struct stat info {};
        if (fstatat(at, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) error = ELOOP;
        ::close(at);
        return {kNoHandle, error, end};
      }
      ::close(at);
      at = next;
    }
    begin = end + 1;
  }
  return {at, 0, 0};
}

int HostDisk::writable(Handle dir) { return faccessat(fd_of(dir), ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno; }

Status HostDisk::status(Handle file) {
  struct stat info {};
  if (fstat(fd_of(file), &info) != 0) return failed_status(errno);
  return status_of(info);
}

Status HostDisk::status_by_name(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return failed_status(errno);
  return status_of(info);
}

Status HostDisk::status_at(Handle dir, const std::string& name) {
  struct stat info {};
  if (fstatat(fd_of(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return failed_status(errno);
  return status_of(info);
}

Status HostDisk::status_through(Handle dir, std::string_view relative) {
  struct stat info {};
  const std::string name(relative.empty() ? std::string_view(".") : relative);
  if (fstatat(fd_of(dir), name.c_str(), &info, 0) != 0) return failed_status(errno);
  return status_of(info);
}

Made HostDisk::create_at(Handle dir, std::string_view prefix) {
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::string name = std::string(prefix) + unique_suffix();
    int fd = retried([&] {
      return openat(fd_of(dir), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                    0600);
    });
    if (fd >= 0) return {fd, 0, std::move(name)};
    error = errno;
  }
  return {kNoHandle, error, {}};
}

Opened HostDisk::open_at(Handle dir, const std::string& name) {
  // Non-blocking, so that a FIFO put there is never waited on; a regular
  // file reads as always.
  int fd = retried(
      [&] { return openat(fd_of(dir), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK); });
  if (fd < 0) return {kNoHandle, errno};
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return {fd, 0};
}

int HostDisk::link_at(Handle dir, const std::string& from, const std::string& to) {
  return linkat(fd_of(dir), from.c_str(), fd_of(dir), to.c_str(), 0) == 0 ? 0 : errno;
}

int HostDisk::rename_at(Handle dir, const std::string& from, const std::string& to, bool keep_existing) {
  if (keep_existing) {
#if defined(__linux__) && defined(SYS_renameat2)
    if (syscall(SYS_renameat2, fd_of(dir), from.c_str(), fd_of(dir), to.c_str(), 1u /* RENAME_NOREPLACE */) == 0) {
      return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    // A file system that cannot say it in one step: looked at just before.
    struct stat info {};
    if (fstatat(fd_of(dir), to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  }
  return renameat(fd_of(dir), from.c_str(), fd_of(dir), to.c_str()) == 0 ? 0 : errno;
}

int HostDisk::remove_at(Handle dir, const std::string& name) {
  return unlinkat(fd_of(dir), name.c_str(), 0) == 0 ? 0 : errno;
}

int HostDisk::change_mode(Handle file, unsigned mode) {
  return retried([&] { return fchmod(fd_of(file), static_cast<mode_t>(mode)); }) == 0 ? 0 : errno;
}

int HostDisk::change_owner(Handle file, std::uint32_t owner, std::uint32_t group) {
  return retried([&] { return fchown(fd_of(file), static_cast<uid_t>(owner), static_cast<gid_t>(group)); }) == 0
             ? 0
             : errno;
}

int HostDisk::copy_times(Handle file, const Status& from) {
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(from.accessed_ns / 1000000000);
  times[0].tv_nsec = static_cast<long>(from.accessed_ns % 1000000000);
  times[1].tv_sec = static_cast<time_t>(from.modified_ns / 1000000000);
  times[1].tv_nsec = static_cast<long>(from.modified_ns % 1000000000);
  return futimens(fd_of(file), times) == 0 ? 0 : errno;
}

block_io::Moved HostDisk::read(Handle file, unsigned char* data, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(fd_of(file), data, size);
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno != EINTR) return {0, errno};
  }
}

block_io::Moved HostDisk::write(Handle file, const char* data, std::size_t size) {
  block_io::Moved put = block_io::write_all(fd_of(file), data, size);
  return {put.bytes, put.error};
}

int HostDisk::rewind(Handle file) { return lseek(fd_of(file), 0, SEEK_SET) == 0 ? 0 : errno; }

int HostDisk::close(Handle file) {
  // The descriptor is gone after a close that failed, EINTR included.
  if (::close(fd_of(file)) != 0 && errno != EINTR) return errno;
  return 0;
}

Status host_status_itself(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return failed_status(errno);
  return status_of(info);
}

void remove_from_handler(Handle dir, const char* name) { unlinkat(fd_of(dir), name, 0); }

}  // namespace srcfilter
