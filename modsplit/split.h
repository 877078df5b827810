// The modsplit run: command line, bundle reading, module files, build script.
#ifndef DOSTOOLS_MODSPLIT_SPLIT_H
#define DOSTOOLS_MODSPLIT_SPLIT_H

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "failure.h"

namespace modsplit {

inline constexpr std::string_view kUsage =
    "Usage:modsplit [options] inputfile\n"
    "Options:\n"
    "-o filename :Output Library's filename.\n"
    "-r :Reverse link order mode\n";

inline constexpr std::string_view kScriptName = "$exec.bat";
inline constexpr std::string_view kDefaultLibrary = "newlib.lib";
inline constexpr std::size_t kMaxLibraryName = 63;

struct Options {
  std::string library_name{kDefaultLibrary};
  bool reverse_order = false;
  std::string bundle;
};

// Reads the arguments after the program's name. None means: show the usage text.
std::optional<Options> parse_command_line(std::span<const std::string_view> args);

// Splits the bundle into module files in the current directory (or where the
// module names point) and writes "$exec.bat" there from the templates.
Failure run_split(const Options& options);

}  // namespace modsplit

#endif  // DOSTOOLS_MODSPLIT_SPLIT_H
