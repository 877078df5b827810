// SPDX-License-Identifier: MIT
// One run of the filter over one file: its input opened, its output made
// where it goes, the filter between them, and a report of what came of it.
// The run on a single FILE, standard input to standard output, -o, and every
// file of a tree run are this one run; the callers only choose the input and
// the output, and turn the report into messages.
#ifndef DOSTOOLS_SRCFILTER_FILE_RUN_H
#define DOSTOOLS_SRCFILTER_FILE_RUN_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>

#include "disk.h"
#include "filter.h"
#include "textstream.h"

namespace srcfilter {

// Where the output goes.
enum class Writing {
  Stream,   // standard output, written as it is made
  Replace,  // the file that `output` names, through its links: a new file in its directory, renamed over it
            // once complete; a device, a FIFO or a standard stream that it names is written as it stands
  Tree,     // `output` beneath the tree's directory, its directories made as needed
};

// The directories that a tree run has made or found, so that each is made
// once however many files go into it. Safe to share between threads.
class Directories {
 public:
  // Makes the directories on the way to the file `path`, as mkdir -p does;
  // 0, or the errno value of the first that cannot be made.
  int make_for(const std::string& path);

 private:
  std::mutex lock_;
  std::unordered_set<std::string> known_;
};

struct FileJob {
  std::string input;  // the input's host name; empty for standard input
  Writing writing = Writing::Stream;
  std::string output;                  // Replace: the output's host name; Tree: its name, DIR/FILE
  Directories* directories = nullptr;  // Tree: the run's
};

// The sizes of the streams' buffers: the programs keep the defaults, the
// tests make them tiny, so that short inputs cross every edge.
struct StreamSizes {
  std::size_t read = textstream::kBlockSize;
  std::size_t slice = textstream::kDecodeSlice;
  std::size_t write = textstream::kBlockSize;
  // Through a pipe that enlarge_pipe() made larger.
  std::size_t pipe = textstream::kPipeBlockSize;
};

struct FileRunOptions {
  FilterOptions filter;
  StreamSizes sizes;
};

enum class FileResult { Filtered, ReadFailed, WriteFailed, OutOfMemory, Refused };

// Why a file is not filtered at all.
enum class Refusal {
  None,
  ParentPart,     // a tree run's operand with a ".." part would put its output outside DIR
  StandardInput,  // "-" in a tree run: standard input has no name to go under DIR
  Twice,          // an operand before it names the same output ("a.c" and "./a.c")
};

// What one file gave.
struct FileReport {
  FileResult result = FileResult::Filtered;
  Refusal refusal = Refusal::None;  // for Refused
  int error = 0;                    // the system's error number of a failed read or write; 0 when it gave none
  Findings findings;                // of a file filtered to its end, for its warnings
  std::uint64_t bytes = 0;          // the input's size, for the progress line
};

// Filters one file. Once the input is open, the output is made; after a
// failure the output that `job` names is as it was and no new file stays.
// A signal that comes meanwhile (see pending_files.h) finds every file made.
FileReport run_file(Disk& disk, const FileJob& job, const FileRunOptions& options);

}  // namespace srcfilter

#endif  // DOSTOOLS_SRCFILTER_FILE_RUN_H
