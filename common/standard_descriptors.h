// SPDX-License-Identifier: MIT
// Descriptors 0, 1 and 2 kept taken, so that no file a program opens becomes
// its standard input, output or error by chance.
#ifndef DOSTOOLS_COMMON_STANDARD_DESCRIPTORS_H
#define DOSTOOLS_COMMON_STANDARD_DESCRIPTORS_H

#include <string>

namespace host_names {

// Opens the null device in the place of each of descriptors 0, 1 and 2 that
// the program was started with closed. Each is opened the other way round
// (standard input for writing, the other two for reading), so that a read of
// a closed standard input, or a write to a closed standard output or error,
// still fails as it would on the closed descriptor. Called first thing in
// main(), before any file is opened: a program started with descriptor 1
// closed would otherwise open its input there and write its output into it.
void keep_standard_descriptors();

// The descriptor that `name` stands for as a name in the system's
// descriptor directories (/dev/fd/N, /proc/self/fd/N, /proc/PID/fd/N of
// this process), or -1; the name alone is read, no link followed.
int descriptor_named(const std::string& name);

// Whether `path` names, itself or through symbolic links, a standard
// descriptor that keep_standard_descriptors() had to fill (/dev/stdout,
// /dev/fd/1, /proc/self/fd/1 while descriptor 1 was closed): a program that
// would write there writes to a stream that was closed, and must fail as
// the write to it would, with EBADF.
bool names_closed_standard_descriptor(const std::string& path);

}  // namespace host_names

#endif  // DOSTOOLS_COMMON_STANDARD_DESCRIPTORS_H
