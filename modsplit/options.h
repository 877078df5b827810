// SPDX-License-Identifier: MIT
// modsplit's command line: the options it takes and the usage text.
#ifndef DOSTOOLS_MODSPLIT_OPTIONS_H
#define DOSTOOLS_MODSPLIT_OPTIONS_H

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "charset.h"

namespace modsplit {

inline constexpr std::string_view kUsage =
    "Usage:modsplit [options] inputfile\n"
    "Options:\n"
    "-o filename :Output Library's filename.\n"
    "-r :Reverse link order mode\n"
    "--charset=NAME :Charset of module names: shift_jis, utf-8, single-byte, auto.\n"
    "-- :End of options.\n"
    "--help :Show this text.\n"
    "--version :Show the version.\n";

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
  // As the script writes it: on Windows in the bytes of the charset; under
  // auto_charset as given, for the charset that the bundle takes.
  std::string library_name{kDefaultLibrary};
  bool reverse_order = false;
  // Under auto_charset the charset of the command line's names; the
  // bundle's bytes decide the charset of the module names.
  charset::Charset charset = charset::Charset::ShiftJis;
  bool auto_charset = false;  // --charset=auto
  std::string bundle;         // a host name (see host_names.h)
};

// What is wrong with a command line that gets the usage text as an error.
enum class Mistake {
  NoArgument,             // nothing to name: the usage text says it all
  UnknownOption,          // `word`: the argument as given
  UnknownCharset,         // `word`: the name, from --charset or DOSTOOLS_CHARSET
  LibraryNameTooLong,     // `word`: the name in the charset's bytes
  LibraryNameUnwritable,  // `word`: the name as given, which the charset cannot write
};

struct UsageError {
  Mistake mistake = Mistake::NoArgument;
  std::string word;
  bool from_variable = false;  // UnknownCharset: DOSTOOLS_CHARSET gave the name
};

struct CommandLine {
  std::optional<Options> options;  // none: show the usage text as an error, after what `error` says
  UsageError error;                // when there are no options
  // For a command line that is read: whole lines, without their line end.
  std::vector<std::string> warnings;
};

// Reads the arguments after the program's name, as host names;
// `charset_variable` is the value of DOSTOOLS_CHARSET, or null when it is not
// set. The first mistake met ends the reading. A plain argument before the
// bundle is ignored, with a warning that names it.
CommandLine parse_command_line(std::span<const std::string_view> args, const char* charset_variable = nullptr);

// The line, with its LF, that goes before the usage text: "modsplit: " and
// what is wrong; empty for NoArgument.
std::string describe(const UsageError& error);

}  // namespace modsplit

#endif  // DOSTOOLS_MODSPLIT_OPTIONS_H
