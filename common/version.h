// SPDX-License-Identifier: MIT
// The --version text of both programs, in the layout that users know from the
// GNU tools: the program, its package and version on the first line, then the
// copyright line, then the licence. One text for both, so that they never
// disagree; DOSTOOLS_VERSION is the CMake project version. Also how both
// write what they are asked for: --help and --version.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "textstream.h"

#ifndef DOSTOOLS_VERSION
#error "DOSTOOLS_VERSION must be defined: the build sets it to the project version"
#endif

namespace dostools {

inline constexpr std::string_view kVersion = DOSTOOLS_VERSION;

// Everything after the first line; the same words as LICENSE and the package's
// copyright file.
inline constexpr std::string_view kVersionNotice =
    "Copyright (C) 2026 the dostools authors\n"
    "License MIT: <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Writes what a program prints because it was asked to (--help, --version)
// with the host's own line ends: LF on POSIX, so that `$(srcfilter --version)`
// holds no CR, and CR LF on Windows. What a program says unasked (the banner,
// the messages, the usage text after a mistake) keeps CR LF. One write, so
// that a reader that takes only the first line (`--version | head -n 1`)
// never leaves the program writing into a closed pipe; false when the write
// failed.
inline bool write_requested(std::FILE* stream, std::string_view text) {
#ifdef _WIN32
  return textstream::write_text(stream, text);
#else
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
#endif
}

// Writes the version text of `program` to `stream` (see write_requested).
inline bool write_version(std::FILE* stream, std::string_view program) {
  std::string text(program);
  text.append(" (dostools) ").append(kVersion).append("\n").append(kVersionNotice);
  return write_requested(stream, text);
}

}  // namespace dostools
