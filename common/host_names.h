// SPDX-License-Identifier: MIT
// File names as the host takes them: the command line, and names in a charset.
//
// A host name is a std::string. On POSIX it holds the bytes that the system
// takes, unchanged. On Windows it holds UTF-8, which the functions here turn
// into the system's UTF-16, so that every name reaches the wide file API and
// no ANSI code page stands between the name and the file. A path longer than
// the old 260-character limit is made absolute and given the "\\?\" prefix,
// so that it opens on every Windows, whatever its long-path setting.
#ifndef DOSTOOLS_COMMON_HOST_NAMES_H
#define DOSTOOLS_COMMON_HOST_NAMES_H

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charset.h"

namespace host_names {

// The program's arguments after its name, as host names: on Windows read from
// the system's UTF-16 command line, so that no argument goes through the ANSI
// code page, and with its wildcards expanded (command_line.h); elsewhere argv
// as it is, the shell having expanded them.
std::vector<std::string> arguments(int argc, char** argv);

// A name that a file's text gives, in the bytes of `set`, as a host name. On
// Windows the bytes are decoded by the charset's code page: shift_jis by code
// page 932, utf-8 as UTF-8, single-byte by the ANSI code page. None when they
// are no valid text in it. Elsewhere the bytes as they are.
std::optional<std::string> from_charset(std::string_view bytes, charset::Charset set);

// A host name as bytes of `set`, for a name that a program writes into a
// file's text: on Windows encoded by the charset's code page, and none when a
// character has no code there; elsewhere the bytes as they are.
std::optional<std::string> to_charset(std::string_view name, charset::Charset set);

#ifdef _WIN32
// The code page that names in `set` are read in: 932, CP_UTF8 or CP_ACP.
unsigned code_page(charset::Charset set);

// Bytes of a code page as UTF-16, and back; none when the bytes are not valid
// in it, or a character has no code there.
std::optional<std::wstring> decode(std::string_view bytes, unsigned code_page);
std::optional<std::string> encode(std::wstring_view text, unsigned code_page);

// A host name as the wide file API takes it; none when it is no valid UTF-8.
std::optional<std::wstring> wide_path(std::string_view name);

// What the system's error code (GetLastError) means as an errno value, for
// the calls that do not go through the C runtime.
int errno_of(unsigned long error);
#endif

}  // namespace host_names

#endif  // DOSTOOLS_COMMON_HOST_NAMES_H
