// SPDX-License-Identifier: MIT
// File names as the DOS-style tool set writes them, in a bundle, a generated
// $exec.bat or on a command line that such a script runs: where their
// directories end, the bytes that no DOS file name holds, and the name that
// this host opens. Both programs read names so.
#ifndef DOSTOOLS_COMMON_DOS_NAMES_H
#define DOSTOOLS_COMMON_DOS_NAMES_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "charset.h"

namespace dos_names {

// The position of the last directory separator in `name`: a '/' or a '\'. In
// Shift_JIS a lead byte and a valid second byte are one character, so a 0x5C
// that is such a second byte separates nothing; in the other charsets every
// 0x5C does. None when the name has no directory part.
std::optional<std::size_t> last_separator(std::string_view name, charset::Charset set);

// The position of the first byte of `name` that no DOS file name may hold: a
// blank, one of " * + , ; < = > ? [ ] |, a control byte (below 0x20), or a
// ':' that is not a drive's (a letter and ':' at the start). In Shift_JIS the
// two bytes of a pair are one character and are never such a byte; '\' and
// '/' separate directories. None when the name holds none.
std::optional<std::size_t> first_byte_dos_names_refuse(std::string_view name, charset::Charset set);

// The host name (see host_names.h) of a file that the bundle names in the
// bytes of `set`. On POSIX hosts every separator '\' becomes '/', as the
// DOS-style system reads it, and the bytes stay as they are. On Windows the
// name is decoded by the charset's code page; none when its bytes are no valid
// text there.
std::optional<std::string> host_path(std::string_view name, charset::Charset set);

// The host name of a file that the command line names: on POSIX hosts as a
// name from the bundle, on Windows the argument as the system gave it.
std::string command_line_path(std::string_view name, charset::Charset set);

// A file that the command line names, as messages give it: in the bytes of
// the charset, like the module names beside it. On Windows, where the
// command line gives UTF-8, a name that the charset's code page cannot write
// is given as it is; elsewhere every name is.
std::string command_line_name(std::string_view name, charset::Charset set);

}  // namespace dos_names

#endif  // DOSTOOLS_COMMON_DOS_NAMES_H
