// SPDX-License-Identifier: MIT
// The modsplit run: the bundle read line by line, its module files written,
// then the build script.
#ifndef DOSTOOLS_MODSPLIT_SPLIT_H
#define DOSTOOLS_MODSPLIT_SPLIT_H

#include <cstddef>

#include "build_script.h"
#include "failure.h"
#include "file_system.h"
#include "options.h"

namespace modsplit {

// How much of the bundle is read first and looked at for a NUL byte, which no
// text holds, before "$exec.bat" is touched.
inline constexpr std::size_t kTextCheckSize = std::size_t{64} << 10;

// The whole run: reads the bundle named in `options`, writes every module
// file, each finished with its end mark, then "$exec.bat" in the current
// directory. No module file and no script is the bundle or the script itself,
// by any name or link. A bundle whose first `text_check` bytes hold a NUL
// byte in its text is refused first, and the script keeps its bytes. When the
// run fails later, the module file it was writing is removed if this run
// created it, "$exec.bat" is left empty, and the module files already
// finished stay.
RunOutcome run_split(const Options& options, FileSystem& files, std::size_t text_check = kTextCheckSize);

}  // namespace modsplit

#endif  // DOSTOOLS_MODSPLIT_SPLIT_H
