// SPDX-License-Identifier: MIT
// srcfilter's command line: the options it takes and the usage text.
#ifndef DOSTOOLS_SRCFILTER_OPTIONS_H
#define DOSTOOLS_SRCFILTER_OPTIONS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filter.h"

namespace srcfilter {

inline constexpr std::string_view kUsage =
    "Usage: srcfilter [options] [FILE]\n"
    "       srcfilter [options] -i FILE...\n"
    "       srcfilter [options] -d DIR FILE...\n"
    "       srcfilter --check [options] [FILE...]\n"
    "Rewrites C source for compilers that know only C89: line comments become\n"
    "block comments, binary constants hexadecimal, numbers lose their digit\n"
    "separators, and a Shift_JIS backslash is doubled. Reads FILE (or standard\n"
    "input when it is missing or -), writes standard output, CR LF line ends.\n"
    "  -o, --output=FILE  write FILE once complete; -o naming FILE is -i\n"
    "  -i, --in-place     filter each FILE into itself, beside a backup FILE~;\n"
    "                     a file whose backup filters to it is left as it is\n"
    "      --suffix=SUFFIX\n"
    "                     the backup is FILE and SUFFIX (default ~, or\n"
    "                     SIMPLE_BACKUP_SUFFIX)\n"
    "      --no-backup    in place without a backup: a second run filters again\n"
    "  -d, --output-dir=DIR\n"
    "                     filter each FILE on its own into DIR/FILE, leading / and\n"
    "                     ./ dropped, directories made as needed; never in place,\n"
    "                     and never through a link under DIR (one at the output\n"
    "                     is replaced); a FILE with a .. part, -, inside DIR, or\n"
    "                     a second name of one output is refused, and the other\n"
    "                     files are still filtered\n"
    "  -j, --jobs=N       with -d, -i or --check, N files at once (default: one\n"
    "                     per processor)\n"
    "  -f, --force        filter files that hold a NUL byte or a UTF-16 byte\n"
    "                     order mark, and in place a 0x1A with text after it\n"
    "      --check        write nothing; name each FILE that needs filtering,\n"
    "                     with the line of its first change (status 1), 2 when\n"
    "                     one cannot be read\n"
    "      --charset=NAME shift_jis (the default), utf-8, single-byte, or auto:\n"
    "                     each FILE's own, UTF-8 where it is well-formed UTF-8,\n"
    "                     single-byte where it is EUC-JP, else shift_jis\n"
    "      --no-nest      a block comment ends at its first */, as in standard C\n"
    "  -q, --quiet        no banner, no progress line\n"
    "  -h, --help         show this text\n"
    "      --version      show the version\n"
    "      --             what follows is FILE, even when it begins with -\n"
    "Charset aliases: sjis, cp932; utf8; ascii, latin-1, cp437, cp850. Without\n"
    "--charset, DOSTOOLS_CHARSET gives the charset. Only shift_jis has double-byte\n"
    "characters.\n"
    "Unknown options are ignored with a warning, except where files are written\n"
    "(-o FILE, -i, -d): there nothing is done.\n";

struct Options {
  FilterOptions filter;
  bool quiet = false;
  bool in_place = false;              // -i: each FILE filtered into itself
  bool check = false;                 // --check: nothing written, the files that need filtering named
  bool force = false;                 // -f: files that are no text are filtered all the same
  bool auto_charset = false;          // --charset=auto: each input's charset decided by its bytes
  bool backup = true;                 // a backup of each file filtered in place (not with --no-backup)
  std::string suffix = "~";           // of the backup: --suffix, else SIMPLE_BACKUP_SUFFIX, else "~"
  std::optional<std::string> input;   // the operand as given; none or "-" for standard input
  std::optional<std::string> output;  // -o as given; none or "-" for standard output
  // The host names that they open, read as modsplit reads its command line:
  // on POSIX every '\\' that separates directories under the charset's rules
  // is a '/'. Messages give the names as given.
  std::string input_path;
  std::string output_path;
  std::vector<std::string> inputs;        // every operand, in order
  std::optional<std::string> output_dir;  // -d
  // The host names of each operand and of -d, read as input_path is.
  std::vector<std::string> input_paths;
  std::string output_dir_path;
  unsigned jobs = 0;  // -j; 0: one per processor
};

// What the command line asks for.
enum class Action {
  Run,         // filter
  Help,        // -h or --help: the usage text on standard output
  Version,     // --version
  Usage,       // an option without its argument, or a second operand: the usage text as an error
  BadCharset,  // a charset name that names none
};

// What the environment gives the command line: the values of
// DOSTOOLS_CHARSET and SIMPLE_BACKUP_SUFFIX, or null when they are not set.
struct Environment {
  const char* charset = nullptr;
  const char* backup_suffix = nullptr;
};

struct CommandLine {
  Action action = Action::Run;
  Options options;
  std::string usage_reason;            // for Usage: the line before the usage text, when one says why
  std::string unknown_charset;         // for BadCharset, as given
  bool charset_from_variable = false;  // for BadCharset: DOSTOOLS_CHARSET gave the name
  std::vector<std::string> warnings;   // one line each, without its line end, in order
};

// Reads argv[1] to argv[argc - 1] with getopt_long: short options may be
// joined, long ones given by an unambiguous start. An unknown option is left
// out with a warning: a word of short options that holds an unknown one is
// left out whole. Where the run writes files (-d, -i, -o FILE) an unknown
// option is a mistake instead: the usage text, after a line that names it.
// --charset wins over DOSTOOLS_CHARSET, --suffix over SIMPLE_BACKUP_SUFFIX.
// The same words give the same result however often it is called.
CommandLine parse_command_line(int argc, char** argv, const Environment& environment);

}  // namespace srcfilter

#endif  // DOSTOOLS_SRCFILTER_OPTIONS_H
