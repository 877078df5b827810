// SPDX-License-Identifier: MIT
// The failures that end a modsplit run, the message each one prints, and what
// a run hands back to be reported.
#ifndef DOSTOOLS_MODSPLIT_FAILURE_H
#define DOSTOOLS_MODSPLIT_FAILURE_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace modsplit {

enum class Failure {
  NoMemory,
  CantOpenInput,     // the bundle
  CantCreateScript,  // "$exec.bat"
  CantReadInput,     // the bundle or a template
  CantOpenOutput,    // a module file
  CantWriteOutput,   // a module file or "$exec.bat"
  NotABundle,        // the bundle holds a NUL byte near its start; its line says it all
};

// The message on standard error. Creating the script has the
// bundle's words: the tool set has always said so.
constexpr std::string_view failure_message(Failure failure) {
  switch (failure) {
    case Failure::NoMemory:
      return "No enough memory.\n";
    case Failure::CantOpenInput:
      return "Can't open input file\n";
    case Failure::CantCreateScript:
      return "Can't open input file\n";
    case Failure::CantReadInput:
      return "Can't read input file.\n";
    case Failure::CantOpenOutput:
      return "Can't open output file.\n";
    case Failure::CantWriteOutput:
      return "Can't write output file.\n";
    case Failure::NotABundle:
      return "";
  }
  return "";
}

// This program's own reasons, for what the system does not refuse.
inline constexpr std::string_view kIsTheBundle = "would overwrite the bundle";
inline constexpr std::string_view kIsTheScript = "would overwrite the build script";
inline constexpr std::string_view kBlankName = "the module name is blank";
inline constexpr std::string_view kNulInName = "the module name holds a NUL byte";
inline constexpr std::string_view kHoldsNul = "not a bundle: it holds a NUL byte";
inline constexpr std::string_view kReplacedWhileRead = "another file took its name while --charset=auto read it";

// What ended a run, and which file it was about.
struct Problem {
  Failure failure;
  std::string name;         // as the bundle or the command line gave it
  int error = 0;            // the system's reason, an errno value; 0 for none
  std::string_view reason;  // this program's reason when the system gave none
  std::size_t line = 0;     // the line of the bundle `name` that the reason is about; 0 for none
};

// How a run, or a step of it, came out: the warnings it gave, and the
// problem that ended it, if any.
struct RunOutcome {
  std::optional<Problem> problem;     // none when the run did all it was asked
  std::vector<std::string> warnings;  // whole lines, without their line end
};

// The text for standard error: the warnings, then the fixed message and, when
// there is a reason, "modsplit: NAME: REASON" ("modsplit: NAME: line N:
// REASON" for a line of the bundle); a bundle that is no text has no fixed
// message, and its line comes last ("modsplit: NAME: REASON (line N)"). Every
// line ends in LF.
std::string describe(const RunOutcome& result);

// The warning for a bundle or a template whose 0x1A, on line `line`, came
// before bytes that were then not read.
std::string end_mark_warning(std::string_view file, std::size_t line);

}  // namespace modsplit

#endif  // DOSTOOLS_MODSPLIT_FAILURE_H
