// SPDX-License-Identifier: MIT
#include "standard_descriptors.h"

#include <fcntl.h>

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace host_names {
namespace {

// The standard descriptors that were found closed, one bit each.
unsigned g_filled = 0;

}  // namespace

#ifdef _WIN32
void keep_standard_descriptors() {
  // The C library gives a program started without a console or handles
  // descriptors 0, 1 and 2 that lead nowhere; they are taken all the same,
  // so a file opened later gets a descriptor of its own.
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1) continue;
    int null = _open("NUL", (fd == 0 ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
    if (null < 0) continue;
    g_filled |= 1u << fd;
    if (null != fd) {
      _dup2(null, fd);
      _close(null);
    }
  }
}
#else
void keep_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: this one, as the ones below it are open.
    int null = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (null < 0) continue;
    if (null != fd) {
      dup2(null, fd);
      close(null);
    }
    g_filled |= 1u << fd;
  }
}
#endif

#ifdef _WIN32
int descriptor_named(const std::string&) { return -1; }

bool names_closed_standard_descriptor(const std::string&) { return false; }
#else
int descriptor_named(const std::string& name) {
  if (!name.starts_with("/dev/fd/") && !name.starts_with("/proc/")) return -1;
  const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (const std::string& dir :
       {std::string("/dev/fd/"), std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"), own}) {
    if (name.size() <= dir.size() || name.compare(0, dir.size(), dir) != 0) continue;
    std::string digits = name.substr(dir.size());
    if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(digits);
  }
  return -1;
}

bool names_closed_standard_descriptor(const std::string& path) {
  if (g_filled == 0) return false;
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    int fd = descriptor_named(at);
    if (fd >= 0 && fd <= 2) return (g_filled & (1u << fd)) != 0;
    struct stat info {};
    if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
    char target[4096];
    ssize_t n = readlink(at.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return false;
    std::string next(target, static_cast<std::size_t>(n));
    std::size_t slash = at.rfind('/');
    at = next[0] == '/' || slash == std::string::npos ? next : at.substr(0, slash + 1) + next;
  }
  return false;
}
#endif

}  // namespace host_names
