// SPDX-License-Identifier: MIT
// What srcfilter says: the banner, the fixed messages, and the lines that a
// file's report gives, for a run on one file and for each file of a run on
// many. Only the program speaks; the library hands back reports.
#ifndef DOSTOOLS_SRCFILTER_MESSAGES_H
#define DOSTOOLS_SRCFILTER_MESSAGES_H

#include <string>
#include <string_view>

#include "file_run.h"

namespace srcfilter {

inline constexpr std::string_view kBanner =
    "Quelvo ver 1.12PP   (pre-processer)\n"
    "C source pre-pass: line comments, binary constants, Shift_JIS backslashes.\n";
inline constexpr std::string_view kWriteFailed = "Can't write output.\n";
inline constexpr std::string_view kReadFailed = "Can't read input.\n";
inline constexpr std::string_view kNoMemory = "No enough memory.\n";

// Writes a message to standard error as text (LF as CR LF), a line at a
// time, without taking memory: it also reports that there is none. After a
// signal, what a thread has to say is the signal's doing: it says nothing and
// waits for the end instead.
void say(std::string_view text);

// A name as messages give it: as it is, or, when it holds a control byte or
// a line end, quoted as the GNU tools quote such a name for the shell
// ('a'$'\n''b').
std::string quoted(std::string_view name);

// What a report's lines name.
struct ReportNames {
  std::string_view input;   // the operand as given, or "standard input"
  std::string_view output;  // the output as given: -o's name, or the input's in place
  std::string_view first;   // for Twice and Again: the operand that named it first
  bool tree = false;        // each warning names the file, as in a run on many files
  Writing writing = Writing::Stream;
  bool nest = true;  // comments nest: the note on --no-nest follows an open one
};

// The lines of one file's report: why it failed or was not filtered, its
// note, or its warnings. A report of memory running out gives nothing: the
// run's own message follows.
std::string report_text(const FileReport& report, const ReportNames& names);

// The line of --check for a file that needs filtering: "NAME:LINE".
std::string check_line(const FileReport& report, std::string_view input);

// Why the output directory cannot take the run's files.
std::string directory_text(std::string_view dir, int error, bool unwritable);

}  // namespace srcfilter

#endif  // DOSTOOLS_SRCFILTER_MESSAGES_H
