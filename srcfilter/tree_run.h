// SPDX-License-Identifier: MIT
// srcfilter over many files in one run: each FILE filtered on its own into
// DIR/FILE (-d), into itself (-i) or only looked at (--check), several at
// once, with what each file gives handed back in the order of the operands.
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
  // Under DIR: FILE without its leading "/" and "./" parts, its parts joined
  // by "/"; empty when refused.
  std::string output;
  std::size_t first = 0;  // for Twice and Again: the operand that names it first
};

// The output of each operand under DIR, as `cp --parents` makes them:
// leading "/" and every "." and empty part dropped ("/usr/./x.h" goes to
// DIR/usr/x.h). On Windows "\" separates parts too, and a drive ("c:") is
// dropped with the root. An operand that cannot be read (`readable`, when
// given, says which can) claims no output, so a second name of it is not
// refused for it.
std::vector<Placement> place_inputs(const std::vector<std::string>& inputs,
                                    const std::vector<bool>* readable = nullptr);

// DIR as the names of its files begin ("out/", "" for "."), for messages.
std::string directory_prefix(std::string_view dir);

struct TreeOptions {
  FileRunOptions file;
  Writing writing = Writing::Tree;  // Tree (-d), InPlace (-i) or Check
  std::string output_dir;           // Tree: DIR
  std::vector<std::string> inputs;
  unsigned jobs = 0;      // 0: as many as the processors this process may run on
  bool progress = false;  // standard error is a terminal that the progress line may be written to
  // Its width in columns, which the line never reaches (a line that filled it
  // would wrap, and each update would leave a new line); 0 when unknown.
  std::size_t progress_width = 0;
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
// written over the line before (it begins with a CR and ends in blanks), and
// cut to `width` columns less one when it is given.
std::string progress_line(std::size_t done, std::size_t total, std::uint64_t bytes, std::size_t width = 0);

struct TreeOutcome {
  bool failed = false;           // a file was refused, or could not be read or written
  bool out_of_memory = false;    // memory ran out: no file was started after that
  bool needs_filtering = false;  // Check: a file would be changed
  // DIR could not be made or opened (or, with `unwritable`, no file can be
  // made in it): no file was read. The error number.
  int directory_error = 0;
  bool unwritable = false;
};

// Filters every operand, `jobs` at a time: at most kMaxJobs (every file
// being written holds slots where a signal finds the files to remove), and
// no more than the limit on open descriptors leaves room for. Out of memory
// no new file is started; the outcome of every file started is still handed
// out.
TreeOutcome run_tree(Disk& disk, const TreeOptions& options, const TreeSink& sink);

}  // namespace srcfilter

#endif  // DOSTOOLS_SRCFILTER_TREE_RUN_H
