// SPDX-License-Identifier: MIT
// The failures that end a modsplit run, and the message each one prints.
#ifndef DOSTOOLS_MODSPLIT_FAILURE_H
#define DOSTOOLS_MODSPLIT_FAILURE_H

#include <string_view>

namespace modsplit {

enum class Failure {
  Ok,
  NoMemory,
  CantOpenInput,     // the bundle
  CantCreateScript,  // "$exec.bat"
  CantReadInput,     // the bundle or a template
  CantOpenOutput,    // a module file
  CantWriteOutput,   // a module file or "$exec.bat"
};

// The message on standard error; empty for Ok. Creating the script has the
// bundle's words: the tool set has always said so.
constexpr std::string_view failure_message(Failure failure) {
  switch (failure) {
    case Failure::Ok: return "";
    case Failure::NoMemory: return "No enough memory.\n";
    case Failure::CantOpenInput: return "Can't open input file\n";
    case Failure::CantCreateScript: return "Can't open input file\n";
    case Failure::CantReadInput: return "Can't read input file.\n";
    case Failure::CantOpenOutput: return "Can't open output file.\n";
    case Failure::CantWriteOutput: return "Can't write output file.\n";
  }
  return "";
}

}  // namespace modsplit

#endif  // DOSTOOLS_MODSPLIT_FAILURE_H
