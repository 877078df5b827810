// SPDX-License-Identifier: MIT
#include "place.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "process.h"

namespace srcfilter {

namespace {

// As many links as the system follows.
constexpr int kMostLinks = 40;

// Splits the file's name into its directory and its name in it.
void split_path(Place& place) {
#ifdef _WIN32
  const std::size_t slash = place.path.find_last_of("/\\");
#else
  const std::size_t slash = place.path.rfind('/');
#endif
  if (slash == std::string::npos) {
    place.directory.assign(1, '.');
    place.name = place.path;
  } else {
    // "/x" is in "/".
    place.directory.assign(place.path, 0, std::max<std::size_t>(slash, 1));
    place.name.assign(place.path, slash + 1);
  }
}

}  // namespace

#ifdef _WIN32
int descriptor_named(const std::string&) { return -1; }

bool names_closed_stream(const std::string&) { return false; }

Place look_at(const std::string& name) {
  Place place;
  place.path = name;
  split_path(place);
  return place;
}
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

Place look_at(const std::string& name) {
  Place place;
  std::string at = name;
  // Every link, and one look past the last.
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    if (int fd = descriptor_named(at); fd >= 0 && fd <= 2 && process::standard_descriptor_was_closed(fd)) {
      place.closed = true;
      return place;
    } else if (fd == 1 || fd == 2) {
      place.stream = fd;
      return place;
    }
    const Status itself = host_status_itself(at);
    if (itself.error != 0 || itself.kind != Kind::Link) {
      // The file, or nothing (yet), or nothing to be looked at: opening it will say.
      place.path = at;
      split_path(place);
      if (itself.error == 0) place.status = itself;
      return place;
    }
    std::string target(static_cast<std::size_t>(itself.size > 0 ? itself.size : 255) + 1, '\0');
    ssize_t n = readlink(at.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
      // The link changed under us: opening it will find what it leads to now.
      place.path = at;
      split_path(place);
      return place;
    }
    target.resize(static_cast<std::size_t>(n));
    if (target.empty() || target[0] == '/') {
      at = target;
    } else {
      // Relative to the directory that holds the link.
      std::size_t slash = at.rfind('/');
      at = slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
    }
  }
  place.error = ELOOP;
  return place;
}

bool names_closed_stream(const std::string& name) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (process::standard_descriptor_was_closed(fd)) return look_at(name).closed;
  }
  return false;
}
#endif

}  // namespace srcfilter
