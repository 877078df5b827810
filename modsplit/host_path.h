// SPDX-License-Identifier: MIT
// File names as a bundle writes them, turned into names this host can open,
// and the host's answer to whether two names are one file.
#ifndef DOSTOOLS_MODSPLIT_HOST_PATH_H
#define DOSTOOLS_MODSPLIT_HOST_PATH_H

#include <string>
#include <string_view>

namespace modsplit {

// On POSIX hosts a '\' separates directories, as it does on the DOS-style
// system. The second byte of a Shift_JIS double-byte character is part of the
// character, also when it is 0x5C, so it stays as it is. Elsewhere the name is
// unchanged.
std::string host_path(std::string_view name);

// True when both paths exist and name the same file, by whatever spelling or
// link. False when either cannot be looked at.
bool same_file(const std::string& a, const std::string& b);

}  // namespace modsplit

#endif  // DOSTOOLS_MODSPLIT_HOST_PATH_H
