// SPDX-License-Identifier: MIT
// The modsplit run: command line, bundle reading, module files, build script.
#ifndef DOSTOOLS_MODSPLIT_SPLIT_H
#define DOSTOOLS_MODSPLIT_SPLIT_H

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "failure.h"
#include "text_list.h"
#include "textstream.h"

namespace modsplit {

inline constexpr std::string_view kUsage =
    "Usage:modsplit [options] inputfile\n"
    "Options:\n"
    "-o filename :Output Library's filename.\n"
    "-r :Reverse link order mode\n";

inline constexpr std::string_view kScriptName = "$exec.bat";
inline constexpr std::string_view kDefaultLibrary = "newlib.lib";
inline constexpr std::size_t kMaxLibraryName = 63;

// What the command line asks for.
enum class Action {
  Split,        // split the bundle
  ShowUsage,    // --help, -h, -? or /? as the only argument
  ShowVersion,  // --version as the only argument
};

struct Options {
  Action action = Action::Split;
  std::string library_name{kDefaultLibrary};
  bool reverse_order = false;
  std::string bundle;
};

// Reads the arguments after the program's name. None means: show the usage
// text as an error.
std::optional<Options> parse_command_line(std::span<const std::string_view> args);

// Reads the bundle at `bundle_path` through `bundle` and writes every module
// file, each finished with its end mark. Appends the module names to
// `modules` in bundle order. A module file that would be the bundle itself is
// not created (CantOpenOutput). Throws std::bad_alloc when memory runs out.
Failure split_bundle(textstream::TextReader& bundle, const std::string& bundle_path,
                     TextList& modules);

// The whole run: splits the bundle named in `options`, then writes
// "$exec.bat" in the current directory from the module list.
Failure run_split(const Options& options);

}  // namespace modsplit

#endif  // DOSTOOLS_MODSPLIT_SPLIT_H
