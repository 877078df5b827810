// SPDX-License-Identifier: MIT
#include "failure.h"

#include <cstring>

namespace modsplit {

std::string describe(const RunResult& result) {
  std::string text;
  for (const std::string& warning : result.warnings) text += warning + "\n";
  if (!result.problem) return text;
  const Problem& problem = *result.problem;
  text += failure_message(problem.failure);
  std::string_view reason = problem.error != 0 ? std::strerror(problem.error) : problem.reason;
  if (!reason.empty()) {
    text += "modsplit: " + problem.name + ": ";
    text += reason;
    text += "\n";
  }
  return text;
}

}  // namespace modsplit
