// SPDX-License-Identifier: MIT
// The file that -o names: written under a new name beside it, and put in its
// place only once complete, so that the old file stays whole until then and
// -o f.c f.c filters f.c in place.
#ifndef DOSTOOLS_SRCFILTER_OUTPUT_FILE_H
#define DOSTOOLS_SRCFILTER_OUTPUT_FILE_H

#include <compare>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace srcfilter {

struct PendingFile;

// From now on SIGINT, SIGTERM, SIGHUP and SIGPIPE (Ctrl-C, Ctrl-Break and
// closing the console on Windows) remove every temporary file of an
// OutputFile not yet put in its place, and then end the program as the
// signal does. A signal that the program was started ignoring stays ignored.
void remove_on_interrupt();

// Once a signal has come, its handler is removing the temporary files and
// ending the program, on whichever thread took it. What fails on the other
// threads meanwhile is the signal's doing (a file refused, a file renamed
// after it was removed), not a fault of the file: a thread about to report
// a failure or to end the program calls this, which then waits for that
// end, so that the run ends by the signal and says nothing. Returns at once
// when no signal has come.
void end_if_interrupted();

// The file mode creation mask of the process, read once. Reading it means
// setting it for a moment, so the first call must come before any thread
// that makes files or directories starts: a thread that made one in that
// moment would give it every permission, and a second thread's read in it
// would leave the mask at none for the rest of the run.
unsigned creation_mask();

// The entry of a directory that a new file for `path` would take the place
// of, found through symbolic links as OutputFile finds it: two names whose
// entries are the same are one file (a link to the other, or a directory
// reached through a link), and hard links are two entries. None when the
// directory is not there, when `path` names a standard stream or a loop of
// links, and on Windows. `directories` keeps the identity of each directory
// looked at, for the next call of a run.
struct DirectoryEntry {
  std::uint64_t device = 0;
  std::uint64_t directory = 0;  // the directory's inode number
  std::string name;             // of the entry in it
  auto operator<=>(const DirectoryEntry&) const = default;
};
using KnownDirectories = std::map<std::string, std::optional<std::pair<std::uint64_t, std::uint64_t>>>;
std::optional<DirectoryEntry> replaced_entry(const std::string& path, KnownDirectories& directories);

// The file that -o names, written under a temporary name in its directory
// and renamed over it once complete; removed unless it was. Through a
// symbolic link, the file that the link names is the one replaced, and the
// link stays. A device or a pipe (/dev/null, a FIFO) is written as it stands:
// only a file can be replaced, and a new file put in the place of a device
// would take the device away.
class OutputFile {
 public:
  explicit OutputFile(std::string path) : path_(std::move(path)) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  struct Created {
    int fd;     // -1 when none could be made
    int error;  // then the system's error number
  };
  // Creates the temporary file, in binary mode (or opens the device or
  // pipe). The descriptor is the caller's to close. When the input, open as
  // `input_fd`, is a FIFO and the output is that same FIFO, fails with
  // EDEADLK: the program would hold it open for writing, and its own read
  // would wait for ever for an end that only its own close could give.
  Created create(int input_fd = -1);

  // Puts the complete file in the place of the old one; 0, or the system's
  // error number when that fails. Nothing to do for a device or a pipe.
  int commit();

 private:
  // The new file gets the old one's permissions (`old_mode`, when `found`),
  // or those of a file created the usual way.
  void keep_mode(int fd, bool found, unsigned old_mode);

  // No longer removed by a signal.
  void release_pending();

  std::string path_;    // as -o names it
  std::string target_;  // the file replaced: path_, or what the link path_ names
  std::string temp_;
  PendingFile* pending_ = nullptr;  // where a signal finds temp_
};

}  // namespace srcfilter

#endif  // DOSTOOLS_SRCFILTER_OUTPUT_FILE_H
