// SPDX-License-Identifier: MIT
// The files that a signal must not leave behind: a temporary file not yet
// put in its place, and a backup in the making. Each is named here while it
// is one, in storage of its own, so that the handler that removes them takes
// no memory and no lock, on whichever thread it runs.
#ifndef DOSTOOLS_SRCFILTER_PENDING_FILES_H
#define DOSTOOLS_SRCFILTER_PENDING_FILES_H

#include <string_view>

#include "disk.h"

namespace srcfilter {

// The most files named at once: three for each file being filtered (its
// temporary file, a copy of it made as its backup and the backup), for as
// many files at once as a run filters.
inline constexpr unsigned kMaxJobs = 64;
inline constexpr unsigned kPendingSlots = 3 * kMaxJobs;

// Names `name` in `dir` as a file to remove when a signal comes; the slot,
// or -1 when every slot is taken or the name is too long to be kept (the
// file is then not removed). Call it while the interrupting signals are
// held back (process::HeldInterrupts), right after the file is made, so that
// a signal finds every file made.
int hold_pending(Handle dir, std::string_view name);

// No longer removed by a signal: the file is in its place, or gone. Call it
// while the signals are held back, right after the step that makes it so.
void release_pending(int slot);

// Removes every file named. For the handler of the interrupting signals:
// async-signal-safe.
void remove_pending_files();

}  // namespace srcfilter

#endif  // DOSTOOLS_SRCFILTER_PENDING_FILES_H
