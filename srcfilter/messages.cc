// SPDX-License-Identifier: MIT
#include "messages.h"

#include <cstdio>
#include <cstring>

#include "process.h"

namespace srcfilter {

namespace {

constexpr std::string_view kNestHint =
    "srcfilter: note: comments nest, so each \"/*\" inside a comment needs its own \"*/\";"
    " with --no-nest a comment ends at its first \"*/\"\n";

constexpr std::string_view kBackslashComment =
    ": a line comment ends in a backslash; C99 would continue it onto the next line, this filter does not\n";

// The fixed message's second line: which file, and the system's reason.
void add_why(std::string& text, std::string_view name, int error) {
  if (error == 0) return;
  text += "srcfilter: ";
  text += name;
  text += ": ";
  text += std::strerror(error);
  text += '\n';
}

// The warnings of a run that read its input to the end, in their order,
// each line begun with `lead`.
std::string warnings(const Findings& found, const std::string& lead, bool nest) {
  std::string text;
  if (found.end_mark_line) {
    text += lead + "warning: the input ends at a 0x1A byte on line " + std::to_string(*found.end_mark_line) +
            "; the bytes after it were not read\n";
  }
  for (std::uint64_t k = 0; k < found.backslash_comments.count && k < kNotedLines; ++k) {
    text += lead + "warning: line " + std::to_string(found.backslash_comments.first[k]) +
            std::string(kBackslashComment);
  }
  if (found.backslash_comments.count > kNotedLines) {
    text += lead + "warning: " + std::to_string(found.backslash_comments.count - kNotedLines) +
            " more line comments end in a backslash\n";
  }
  if (found.unclosed_comment_line) {
    text += lead + "warning: comment opened on line " + std::to_string(*found.unclosed_comment_line) +
            " is not closed\n";
    if (nest) text += kNestHint;
  }
  if (found.reads_as_utf8 && found.doubled > 0) {
    text += lead + "warning: the input reads as UTF-8, but " + std::to_string(found.doubled) +
            (found.doubled == 1 ? " backslash was" : " backslashes were") +
            " doubled as Shift_JIS (the first on line " + std::to_string(found.first_doubled_line) +
            "); for UTF-8 sources use --charset=utf-8\n";
  }
  return text;
}

}  // namespace

void say(std::string_view text) {
  process::end_if_interrupted();
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    std::fwrite(line.data(), 1, line.size(), stderr);
    if (lf == std::string_view::npos) break;
    std::fwrite("\r\n", 1, 2, stderr);
    text.remove_prefix(lf + 1);
  }
  std::fflush(stderr);
}

std::string report_text(const FileReport& report, std::string_view input, std::string_view output,
                        const std::string& lead, bool nest) {
  std::string text;
  switch (report.result) {
    case FileResult::ReadFailed:
      text = kReadFailed;
      add_why(text, input, report.error);
      break;
    case FileResult::WriteFailed:
      text = kWriteFailed;
      add_why(text, output, report.error);
      break;
    case FileResult::OutOfMemory:
    case FileResult::Refused:
      break;
    case FileResult::Filtered:
      text = warnings(report.findings, lead, nest);
      break;
  }
  return text;
}

std::string tree_report_text(const FileReport& report, const Placement& placement,
                             const std::vector<std::string>& inputs, std::size_t index, bool nest) {
  const std::string& input = inputs[index];
  if (report.result != FileResult::Refused) {
    return report_text(report, input, placement.output, "srcfilter: " + input + ": ", nest);
  }
  std::string text = "srcfilter: " + input + ": not filtered: ";
  switch (report.refusal) {
    case Refusal::ParentPart:
      text += "a '..' part leads out of the output directory\n";
      break;
    case Refusal::StandardInput:
      text += "standard input has no name in the output directory\n";
      break;
    case Refusal::Twice:
      text += "'" + inputs[placement.first] + "' names the same output\n";
      break;
    case Refusal::None:
      break;
  }
  return text;
}

}  // namespace srcfilter
