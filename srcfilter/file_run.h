// SPDX-License-Identifier: MIT
// One run of the filter over one file: its input opened, its output made
// where it goes, the filter between them, and a report of what came of it.
// The run on a single FILE, standard input to standard output, -o, and every
// file of a tree run or of -i are this one run; the callers only choose the
// input and the output, and turn the report into messages.
//
// Wherever the output goes through a new file (-o FILE, -d, -i), that file
// holds every byte until the input is known: an input that is no text (a
// NUL byte, a UTF-16 byte order mark) is then left alone, and in place so is
// one whose text after its 0x1A would be lost. A file filtered in place gets
// its backup first: at every moment the file is whole, old or new, and a new
// one never stands without its backup.
#ifndef DOSTOOLS_SRCFILTER_FILE_RUN_H
#define DOSTOOLS_SRCFILTER_FILE_RUN_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "disk.h"
#include "filter.h"
#include "textstream.h"

namespace srcfilter {

// Where the output goes.
enum class Writing {
  Stream,   // standard output, written as it is made
  Replace,  // the file that `output` names, through its links: a new file in its directory, renamed over it
            // once complete; a device, a FIFO or a standard stream that it names is written as it stands;
            // the input itself is filtered in place (as InPlace)
  InPlace,  // the input itself, through its links, with its backup
  Tree,     // `output` beneath the directory `tree`, its directories made as needed, no link followed
  Check,    // nowhere: whether the filter would change what an old compiler needs
};

struct FileJob {
  std::string input;  // the input's host name; empty for standard input
  Writing writing = Writing::Stream;
  // Replace: the output's host name. Tree: the output's name beneath the
  // tree's directory, its parts joined by "/" ("src/a.c").
  std::string output;
  Handle tree = kNoHandle;  // Tree: the tree's directory, opened once for the run
  std::string tree_name;    // Tree: its name, put before `output` in what the report names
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
  bool backup = true;        // in place, a backup of each file
  std::string suffix = "~";  // its name: the file's, and this
  bool force = false;        // filter files that are no text all the same
  // Decide each input's charset by its bytes (--charset=auto): a regular
  // file read once for it before it is filtered, a stream at its first byte
  // beyond ASCII.
  bool auto_charset = false;
};

enum class FileResult {
  Filtered,
  AlreadyFiltered,  // in place: its backup from an earlier run filters to the file as it stands
  Clean,            // Check: nothing an old compiler needs would change
  NeedsFiltering,   // Check: something would (`line`, the first)
  ReadFailed,
  WriteFailed,
  OutOfMemory,
  Refused,
};

// Why a file is not filtered at all.
enum class Refusal {
  None,
  ParentPart,        // a tree run's operand with a ".." part would put its output outside DIR
  StandardInput,     // "-" in a tree run or in place: standard input has no name there
  Twice,             // an operand before it names the same output ("a.c" and "./a.c")
  Again,             // in place or checked: the same file as an operand before it, through a link; done once
  InsideOutput,      // a tree run's operand that stands inside DIR itself
  Itself,            // a tree run's output that is its own input, through whatever links stand there
  LinkOnTheWay,      // a symbolic link in a directory part under DIR (`where`), which is never followed
  NoFileThere,       // what stands at the output place (`where`, `kind`) is no file to replace
  NotAFile,          // in place: the input is no regular file (`kind`)
  Changed,           // in place: the file at the name is no longer the one that was read
  NulByte,           // the input holds a NUL byte
  WideText,          // the input is UTF-16 or UTF-32 text (`bits`)
  TextAfterEndMark,  // in place: text after the 0x1A that ends the input would be lost (on `line`)
  NotItsBackup,      // in place: the backup's name (`where`) is taken by another file
};

// What one file gave.
struct FileReport {
  FileResult result = FileResult::Filtered;
  Refusal refusal = Refusal::None;  // for Refused
  int error = 0;                    // the system's error number of a failed read or write; 0 when it gave none
  // What a message names beside the operand: the directory where no file
  // could be made (`in_directory`), the backup, a tree run's output, the
  // part on the way or the output place of a refusal. Empty for the output
  // that the caller named.
  std::string where;
  bool in_directory = false;
  Kind kind = Kind::Missing;  // NoFileThere, NotAFile
  unsigned bits = 0;          // WideText
  std::uint64_t line = 0;     // TextAfterEndMark, NeedsFiltering
  Findings findings;          // of a file filtered to its end, for its warnings
  std::uint64_t bytes = 0;    // the input's size, for the progress line
};

// Filters one file. Once the input is open, the output is made; after a
// failure or a refusal the output that `job` names is as it was and no new
// file stays. A signal that comes meanwhile (see pending_files.h) finds every
// file made, and this run makes none once it has come.
FileReport run_file(Disk& disk, const FileJob& job, const FileRunOptions& options);

}  // namespace srcfilter

#endif  // DOSTOOLS_SRCFILTER_FILE_RUN_H
