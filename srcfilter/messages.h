// SPDX-License-Identifier: MIT
// What srcfilter says: the banner, the fixed messages, and the lines that a
// file's report gives, for a run on one file and for each file of a tree
// run. Only the program speaks; the library hands back reports.
#ifndef DOSTOOLS_SRCFILTER_MESSAGES_H
#define DOSTOOLS_SRCFILTER_MESSAGES_H

#include <string>
#include <string_view>
#include <vector>

#include "file_run.h"
#include "tree_run.h"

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

// The lines of one file's report: why it failed or was not filtered, or its
// warnings. `input` and `output` are the names as given, for the messages;
// `lead` begins each warning ("srcfilter: ", or with the file's name in a tree
// run). A report of memory running out gives nothing: the run's own message
// follows.
std::string report_text(const FileReport& report, std::string_view input, std::string_view output,
                        const std::string& lead, bool nest);

// The same for an operand of a tree run, which may have been refused before
// it was looked at.
std::string tree_report_text(const FileReport& report, const Placement& placement,
                             const std::vector<std::string>& inputs, std::size_t index, bool nest);

}  // namespace srcfilter

#endif  // DOSTOOLS_SRCFILTER_MESSAGES_H
