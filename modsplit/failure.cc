// SPDX-License-Identifier: MIT
#include "failure.h"

#include <cstring>

namespace modsplit {

std::string describe(const RunOutcome& result) {
  std::string text;
  for (const std::string& warning : result.warnings) text += warning + "\n";
  // A run without a problem yields just its warnings, or an empty string when it gave none.
  if (!result.problem) return text;
  const Problem& problem = *result.problem;
  text += failure_message(problem.failure);
  // A nonzero errno value wins over the program's own reason. The view may point into strerror's
  // buffer, which a later strerror call can overwrite, so it is copied into the text here.
  std::string_view reason = problem.error != 0 ? std::strerror(problem.error) : problem.reason;
  if (!reason.empty()) {
    text += "modsplit: " + problem.name + ": ";
    const std::string line = problem.line != 0 ? "line " + std::to_string(problem.line) : std::string();
    if (problem.failure == Failure::NotABundle) {
      text += std::string(reason) + " (" + line + ")";
    } else {
      if (!line.empty()) text += line + ": ";
      text += reason;
    }
    text += "\n";
  }
  return text;
}

// Carries no LF, because describe appends one to each warning.
std::string end_mark_warning(std::string_view file, std::size_t line) {
  return "modsplit: warning: " + std::string(file) + ": the input ends at a 0x1A byte on line " +
         std::to_string(line) + "; the bytes after it were not read";
}

}  // namespace modsplit
