// SPDX-License-Identifier: MIT
// srcfilter over many files in one run (-d DIR): each FILE filtered into
// DIR/FILE on its own, on several threads at once, with what each file gives
// handed back in the order of the operands.
#ifndef DOSTOOLS_SRCFILTER_TREE_RUN_H
#define DOSTOOLS_SRCFILTER_TREE_RUN_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "disk.h"
#include "file_run.h"
#include "pending_files.h"

namespace srcfilter {

// Where an operand goes.
struct Placement {
  Refusal refusal = Refusal::None;
  std::string output;     // DIR/FILE without its leading "/" and "./" parts; empty when refused
  std::size_t first = 0;  // for Twice: the operand that names the output first
};

// The output of each operand under `dir`, as `cp --parents` makes them:
// leading "/" and every "." and empty part dropped ("/usr/./x.h" goes to
// DIR/usr/x.h), "-d ." giving the name itself. On Windows "\" separates
// parts too, and a drive ("c:") is dropped with the root.
std::vector<Placement> place_inputs(std::string_view dir, const std::vector<std::string>& inputs);

struct TreeOptions {
  FileRunOptions file;
  std::string output_dir;
  std::vector<std::string> inputs;
  unsigned jobs = 0;      // 0: as many as the processors this process may run on
  bool progress = false;  // standard error is a terminal that the progress line may be written to
};

// What the run hands out, always on the thread that called run_tree.
struct TreeSink {
  // Each operand's outcome, in operand order, as soon as every one before it
  // was handed out; the progress line is cleared first when the file failed,
  // was refused or left a comment open, that is when there is a message.
  std::function<void(std::size_t index, const Placement& placement, const FileReport& report)> report;
  // The progress line to write as it stands (it begins with a CR), or the
  // bytes that clear it.
  std::function<void(std::string_view)> progress;
};

// The number of processors that this process may run on (at least 1).
unsigned available_processors();

// The progress line: files done of the total and the megabytes read, as
// written over the line before (it begins with a CR and ends in blanks).
std::string progress_line(std::size_t done, std::size_t total, std::uint64_t bytes);

struct TreeOutcome {
  bool failed = false;         // a file was refused, or could not be read or written
  bool out_of_memory = false;  // memory ran out: no file was started after that
};

// Filters every operand, `jobs` at a time (at most kMaxJobs: every file
// being written holds slots where a signal finds the files to remove). Out
// of memory no new file is started; the outcome of every file started is
// still handed out.
TreeOutcome run_tree(Disk& disk, const TreeOptions& options, const TreeSink& sink);

}  // namespace srcfilter

#endif  // DOSTOOLS_SRCFILTER_TREE_RUN_H
