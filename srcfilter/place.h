// SPDX-License-Identifier: MIT
// Where a name leads, looked at once: through its symbolic links to the file
// they name (or to a standard stream that the name stands for), with what
// stands there. The one place that follows links by name.
#ifndef DOSTOOLS_SRCFILTER_PLACE_H
#define DOSTOOLS_SRCFILTER_PLACE_H

#include <string>

#include "disk.h"

namespace srcfilter {

struct Place {
  int error = 0;          // why the name leads nowhere: a chain of links too long to follow (ELOOP)
  int stream = -1;        // 1 or 2: the name stands for standard output or error (/dev/stdout, /dev/fd/2)
  bool closed = false;    // it stands for a standard stream that the program was started without
  std::string path;       // else the file it leads to, through every link
  std::string directory;  // that file's directory, as a name the host opens ("." when it has none)
  std::string name;       // and its name in that directory
  Status status;          // what stands there, as the look found it: never a link
};

// Follows `name` through its links, as opening it would, also when the file
// they lead to is not there yet (as `> link` makes it). A name of the
// system's descriptor directories (/dev/fd/N, /proc/self/fd/N, and /dev/stdout
// and /dev/stderr that lead there) is no file to follow: for descriptor 1 or
// 2 it is that stream, written where it stands, as -o - writes standard
// output. A chain longer than the system follows fails as opening it would.
Place look_at(const std::string& name);

// Whether `name`, itself or through links, stands for a standard descriptor
// that the program was started without: reading or writing it must fail as
// the closed stream would, with EBADF, not reach the null device that keeps
// its number taken. False at once when no standard descriptor was closed.
bool names_closed_stream(const std::string& name);

// The descriptor that `name` stands for as a name in the system's descriptor
// directories (/dev/fd/N, /proc/self/fd/N, /proc/PID/fd/N of this process),
// or -1; the name alone is read, no link followed.
int descriptor_named(const std::string& name);

}  // namespace srcfilter

#endif  // DOSTOOLS_SRCFILTER_PLACE_H
